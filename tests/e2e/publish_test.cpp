// Headless runs of the program publishing to a mosquitto broker started for the
// test, against the simulated module: what arrives, and what happens when the
// broker restarts or refuses, or the program dies.
#include <signal.h>

#include <map>

#include "live_window_fixture.h"
#include "mqtt_broker.h"

namespace tally::e2e {
namespace {

using testing::MqttBroker;
using testing::MqttSubscriber;

class HeadlessPublishLive : public LiveWindowTest {
  protected:
    void run(QProcess& program, const QStringList& extra) {
        program.start(QStringLiteral(TALLYSCOPE_PATH),
                      QStringList{"--headless", "--port", dir.filePath("COM1"), "--baud", "19200",
                                  "--station", "1", "--protocol", "rtu", "--every", "1", "--read",
                                  "dc,di,do", "--mqtt-prefix", "test/cab", "--mqtt",
                                  "mqtt://127.0.0.1:" + QString::number(broker.port)} +
                          extra);
        ASSERT_TRUE(program.waitForStarted(5000));
    }
    // The CSV's lines after the header.
    QStringList rows(const QString& csv) {
        QFile file(csv);
        file.open(QIODevice::ReadOnly);
        return QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts).mid(1);
    }
    MqttBroker broker;
};

TEST_F(HeadlessPublishLive, EachStationsCycleArrivesRetainedAsItsCsvRowSaysAndAStopLeavesOffline) {
    ASSERT_TRUE(broker.Start());
    startSimulator(1, kMovingSeed, {"--station", "1,2"});
    if (HasFatalFailure()) return;
    MqttSubscriber live(broker.port, "#");
    ASSERT_TRUE(WaitUntil([&] { return live.Subscribed(); }, 3000));
    QProcess program;  // station 3 is absent
    run(program, {"--station", "1,2,3", "--csv", dir.filePath("run.csv"), "--mqtt-discovery",
                  "--cycles", "3"});
    ASSERT_TRUE(program.waitForFinished(15000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
    // The absent station costs one read a cycle and is reported lost once; the others never.
    EXPECT_EQ(said.count(QStringLiteral(" lost")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("station 3 lost"))) << said.toStdString();
    EXPECT_EQ(sim.Count("other_station"), 3);

    // The last message of the run is the program's offline.
    ASSERT_TRUE(WaitUntil([&] { return live.Payloads("test/cab/status").size() == 2; }, 3000));
    const QStringList lines = rows(dir.filePath("run.csv"));
    ASSERT_EQ(lines.size(), 6);
    std::map<QString, std::vector<std::string>> states;
    for (const QString& line : lines) {
        // The row's cells as JSON: empty cells are null, numbers keep their text.
        QStringList cells = line.split(',');
        const QString time = cells.takeFirst(), station = cells.takeFirst(),
                      protocol = cells.takeFirst();
        QString json = "{\"time\":\"" + time + "\",\"station\":" + station + ",\"protocol\":\"" +
                       protocol + "\"";
        for (const char* name : {"raw", "scaled", "rate", "di", "do"}) {
            QStringList group = cells.mid(0, 8);
            cells = cells.mid(8);
            for (QString& cell : group)
                if (cell.isEmpty()) cell = "null";
            json += QStringLiteral(",\"%1\":[%2]").arg(QLatin1String(name), group.join(','));
        }
        states[station].push_back((json + "}").toStdString());
    }
    for (const char* station : {"1", "2"})
        EXPECT_EQ(live.Payloads("test/cab/" + std::string(station) + "/state"), states[station]);
    EXPECT_EQ(live.Payloads("test/cab/status"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(live.Payloads("test/cab/1/status"), std::vector<std::string>{"online"});
    EXPECT_EQ(live.Payloads("test/cab/3/status"), std::vector<std::string>{"offline"});
    const auto messages = live.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](auto& m) { return m.topic.rfind("homeassistant/", 0) == 0; }),
              3 * 32);

    // A dashboard that comes later gets the last states and the statuses at once.
    MqttSubscriber late(broker.port, "test/cab/#");
    ASSERT_TRUE(WaitUntil([&] { return late.Messages().size() == 6; }, 3000));
    for (const auto& m : late.Messages())
        EXPECT_TRUE(m.retain && (m.topic != "test/cab/2/state" || m.payload == states["2"].back()));
}

TEST_F(HeadlessPublishLive, EveryCycleArrivesInOrderOverTlsAcrossABrokerRestart) {
    const int tlsPort = testing::FreeLocalPort();
    ASSERT_TRUE(broker.Start({}, tlsPort));
    startSimulator(1, kMovingSeed);
    if (HasFatalFailure()) return;
    MqttSubscriber live(broker.port, "test/cab/1/state");
    ASSERT_TRUE(WaitUntil([&] { return live.Subscribed(); }, 3000));
    const QString csv = dir.filePath("run.csv");
    const QStringList tls = {"--mqtt", "mqtts://127.0.0.1:" + QString::number(tlsPort)};
    QProcess program;
    run(program, QStringList{"--csv", csv, "--mqtt-ca", broker.dir.filePath("cert.pem")} + tls);
    ASSERT_TRUE(WaitUntil([&] { return live.Payloads("test/cab/1/state").size() >= 2; }, 8000));
    broker.Stop();
    const int rowsAtStop = static_cast<int>(rows(csv).size());
    ASSERT_TRUE(WaitUntil([&] { return rows(csv).size() >= rowsAtStop + 2; }, 5000))
        << "polling goes on without the broker";
    ASSERT_TRUE(broker.Restart());
    const auto states = [&] { return static_cast<int>(live.Payloads("test/cab/1/state").size()); };
    ASSERT_TRUE(WaitUntil([&] { return states() >= rowsAtStop + 4; }, 10000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    QStringList csvTimes;
    for (const QString& row : rows(csv))
        csvTimes.push_back(row.section(',', 0, 0));
    // QoS 1 may repeat what was on the wire when the broker went: first arrivals count.
    QStringList times;
    WaitUntil(
        [&] {
            times.clear();
            for (const std::string& state : live.Payloads("test/cab/1/state")) {
                const QString time =
                    QJsonDocument::fromJson(QByteArray::fromStdString(state))["time"].toString();
                if (times.isEmpty() || time > times.back()) times.push_back(time);
            }
            return times == csvTimes;
        },
        3000);
    EXPECT_EQ(times, csvTimes);

    // The system's store does not know the test's authority: refused, retried, polled on.
    QProcess untrusted;
    run(untrusted, QStringList{"--cycles", "2", "--mqtt-drain", "1"} + tls);
    ASSERT_TRUE(untrusted.waitForFinished(20000));
    EXPECT_EQ(untrusted.exitCode(), 0);
    EXPECT_TRUE(untrusted.readAllStandardError().contains(
        "MQTT: cannot connect to 127.0.0.1:" + QByteArray::number(tlsPort) +
        ": the broker's certificate is not trusted by the system's certificate store; retrying"));
}

TEST_F(HeadlessPublishLive, ARefusedLoginLeavesPollingGoingAndAKilledProgramIsShownOffline) {
    ASSERT_TRUE(broker.Start("plant:right"));
    startSimulator(1, kMovingSeed);
    if (HasFatalFailure()) return;
    QProcess refused;
    run(refused, {"--cycles", "2", "--mqtt-drain", "1", "--mqtt",
                  "mqtt://plant:wrong@127.0.0.1:" + QString::number(broker.port)});
    ASSERT_TRUE(refused.waitForFinished(20000));
    EXPECT_EQ(refused.exitCode(), 0);
    const QByteArray said = refused.readAllStandardError();
    EXPECT_TRUE(
        said.contains(": the broker refused the login: Connection Refused: not "
                      "authorised; retrying"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("stopped after 2 cycles; 0 state messages delivered"));

    // The password the service hands over as a credential logs in (the broker
    // takes no other login), before the one in the environment.
    QTemporaryDir credentials;
    QFile credential(credentials.filePath("mqtt-password"));
    ASSERT_TRUE(credential.open(QIODevice::WriteOnly) && credential.write("right\n") == 6);
    credential.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CREDENTIALS_DIRECTORY", credentials.path());
    environment.insert("TALLYSCOPE_MQTT_PASSWORD", "wrong");
    QProcess served;
    served.setProcessEnvironment(environment);
    run(served,
        {"--cycles", "2", "--mqtt", "mqtt://plant@127.0.0.1:" + QString::number(broker.port)});
    ASSERT_TRUE(served.waitForFinished(20000));
    const QByteArray servedSaid = served.readAllStandardError();
    EXPECT_EQ(served.exitCode(), 0) << servedSaid.toStdString();
    EXPECT_TRUE(servedSaid.contains("MQTT: connected to 127.0.0.1:"));
    EXPECT_FALSE(servedSaid.contains("refused")) << servedSaid.toStdString();

    // No CSV at all: the broker is the only output. Killed, the broker says offline.
    broker.Stop();
    ASSERT_TRUE(broker.Start());
    MqttSubscriber watch(broker.port, "test/cab/#");
    ASSERT_TRUE(WaitUntil([&] { return watch.Subscribed(); }, 3000));
    QProcess killed;
    run(killed, {});
    ASSERT_TRUE(WaitUntil([&] { return watch.Payloads("test/cab/1/state").size() >= 2; }, 10000));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto status = watch.Payloads("test/cab/status");
            return !status.empty() && status.back() == "offline";
        },
        5000));
}

}  // namespace
}  // namespace tally::e2e
