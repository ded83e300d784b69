// Headless runs of the program publishing to a mosquitto broker started for the
// test, against the simulated module: what arrives, and what happens when the
// broker restarts or refuses, or the program dies.
#include <QDir>
#include <map>
#include <set>

#include "live_window_fixture.h"
#include "mqtt_broker.h"

namespace tally::e2e {
namespace {

using testing::MqttBroker;
using testing::MqttSubscriber;

class HeadlessPublishLive : public LiveWindowTest {
  protected:
    void run(QProcess& program, const QStringList& extra) {
        runHeadless(program, QStringList{"--mqtt-prefix", "test/cab", "--mqtt",
                                         "mqtt://127.0.0.1:" + QString::number(broker.port)} +
                                 extra);
    }
    static int rows(const QString& csv) { return static_cast<int>(CsvRows(csv).size()) - 1; }
    // Each CSV row as the state message it must arrive as, by station: empty
    // cells are null, numbers keep their text.
    std::map<QString, std::vector<std::string>> statesOf(const QString& csv) {
        std::map<QString, std::vector<std::string>> states;
        for (QStringList cells : CsvRows(csv).mid(1)) {
            const QString time = cells.takeFirst(), station = cells.takeFirst(),
                          protocol = cells.takeFirst();
            QString json = "{\"time\":\"" + time + "\",\"station\":" + station +
                           ",\"protocol\":\"" + protocol + "\"";
            for (const char* name : {"raw", "scaled", "rate", "di", "do"}) {
                QStringList group = cells.mid(0, 8);
                cells = cells.mid(8);
                for (QString& cell : group)
                    if (cell.isEmpty()) cell = "null";
                json += QStringLiteral(",\"%1\":[%2]").arg(QLatin1String(name), group.join(','));
            }
            states[station].push_back((json + "}").toStdString());
        }
        return states;
    }
    static QJsonObject json(const std::string& payload) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    }
    // Each station's states arrive as its CSV rows say, in order. QoS 1 may repeat
    // what was on the wire when the broker went: first arrivals count.
    void expectStatesAsCsv(MqttSubscriber& live, const QString& csv) {
        for (const auto& [station, expected] : statesOf(csv)) {
            const std::string topic = "test/cab/" + station.toStdString() + "/state";
            std::vector<std::string> firsts;
            const auto time = [](const std::string& state) {
                return json(state)["time"].toString();
            };
            EXPECT_TRUE(WaitUntil(
                [&] {
                    firsts.clear();
                    for (const std::string& state : live.Payloads(topic))
                        if (firsts.empty() || time(state) > time(firsts.back()))
                            firsts.push_back(state);
                    return firsts == expected;
                },
                3000))
                << topic << ": " << firsts.size() << " of " << expected.size();
        }
    }
    // The "expire_after" of each discovery config received on `topic`, in order.
    static std::vector<int> expiries(MqttSubscriber& subscriber, const std::string& topic) {
        std::vector<int> seconds;
        for (const std::string& config : subscriber.Payloads(topic))
            seconds.push_back(json(config)["expire_after"].toInt());
        return seconds;
    }
    MqttBroker broker;
};

// Beside it a second line on the same machine, its port of the same name in another
// folder, under the same prefix: neither takes the other's connection over, and
// each is a discovery device of its own.
TEST_F(HeadlessPublishLive, EachStationsCycleArrivesRetainedAsItsCsvRowSaysBesideAnotherLine) {
    ASSERT_TRUE(broker.Start());
    startSimulator(1, kMovingSeed, {"--station", "1,2"});
    if (HasFatalFailure()) return;
    SimulatorProcess lineB;
    ASSERT_TRUE(QDir(dir.path()).mkpath("lineB"));
    ASSERT_EQ(lineB.Start(dir.filePath("lineB"), {"--station", "7", "--seed", "8"}), QString());
    MqttSubscriber live(broker.port, "#");
    ASSERT_TRUE(live.Subscribed());
    QProcess program, other;  // station 3 is absent
    run(program, {"--station", "1,2,3", "--csv", dir.filePath("run.csv"), "--mqtt-discovery",
                  "--cycles", "3"});
    run(other, {"--port", dir.filePath("lineB/COM1"), "--station", "7", "--mqtt-discovery",
                "--cycles", "3"});
    const QString said = Finished(program), otherSaid = Finished(other);
    // The absent station costs one read a cycle and is reported lost once; the others never.
    EXPECT_EQ(said.count(QStringLiteral(" lost")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("station 3 lost"))) << said.toStdString();
    EXPECT_EQ(sim.Count("other_station"), 3);
    for (const QString& run : {said, otherSaid}) {
        EXPECT_EQ(run.count("MQTT: connected to"), 1) << run.toStdString();
        EXPECT_FALSE(run.contains("lost the connection")) << run.toStdString();
    }

    // The last messages of the runs are their offlines.
    ASSERT_TRUE(WaitUntil([&] { return live.Payloads("test/cab/status").size() == 4; }, 3000));
    ASSERT_EQ(rows(dir.filePath("run.csv")), 6);
    std::map<QString, std::vector<std::string>> states = statesOf(dir.filePath("run.csv"));
    for (const char* station : {"1", "2"})
        EXPECT_EQ(live.Payloads("test/cab/" + std::string(station) + "/state"), states[station]);
    EXPECT_EQ(live.Payloads("test/cab/7/state").size(), 3u);
    EXPECT_EQ(live.Payloads("test/cab/status"),
              (std::vector<std::string>{"online", "online", "offline", "offline"}));
    EXPECT_EQ(live.Payloads("test/cab/1/status"), std::vector<std::string>{"online"});
    EXPECT_EQ(live.Payloads("test/cab/3/status"), std::vector<std::string>{"offline"});
    // Discovery: homeassistant/<component>/<collector>_<station>/<entity>/config.
    std::set<QString> collectors;
    for (const auto& m : live.Messages())
        if (m.topic.rfind("homeassistant/", 0) == 0)
            collectors.insert(
                QString::fromStdString(m.topic).section('/', 2, 2).section('_', 0, -2));
    EXPECT_EQ(collectors.size(), 2u);

    // A dashboard that comes later gets the last states and the statuses at once.
    MqttSubscriber late(broker.port, "test/cab/#");
    ASSERT_TRUE(WaitUntil([&] { return late.Messages().size() == 8; }, 3000));
    for (const auto& m : late.Messages())
        EXPECT_TRUE(m.retain && (m.topic != "test/cab/2/state" || m.payload == states["2"].back()));
}

// Nine requests a cycle of three stations: the fifth is station 2's second read.
TEST_F(HeadlessPublishLive, EveryCycleArrivesOverTlsAcrossABrokerRestartAndUpToASignal) {
    const int tlsPort = testing::FreeLocalPort();
    ASSERT_TRUE(broker.Start({}, tlsPort));
    startSimulator(1, kMovingSeed, {"--station", "1-3", "--delay", "100"});
    if (HasFatalFailure()) return;
    MqttSubscriber live(broker.port, "test/cab/+/state");
    ASSERT_TRUE(live.Subscribed());
    const QString csv = dir.filePath("run.csv");
    QProcess program;
    run(program, {"--station", "1-3", "--csv", csv, "--mqtt-ca", broker.dir.filePath("cert.pem"),
                  "--mqtt", "mqtts://127.0.0.1:" + QString::number(tlsPort)});
    ASSERT_TRUE(WaitUntil([&] { return live.Messages().size() >= 3; }, 8000));
    broker.Stop();
    const int rowsAtStop = rows(csv);
    ASSERT_TRUE(WaitUntil([&] { return rows(csv) >= rowsAtStop + 3; }, 5000))
        << "polling goes on without the broker";
    ASSERT_TRUE(broker.Restart());
    ASSERT_TRUE(WaitUntil([&] { return live.Messages().size() >= rowsAtStop + 6u; }, 10000));
    // A signal in the middle of station 2's reads lets the cycle end.
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("requests") % 9 == 5; }, 8000));
    program.terminate();
    Finished(program);
    expectStatesAsCsv(live, csv);
}

// A login that works is the command tests' collector.
TEST_F(HeadlessPublishLive, ARefusedLoginIsReportedAndRetriedWhilePollingGoesOn) {
    ASSERT_TRUE(broker.Start("plant:right"));
    startSimulator(1, kMovingSeed);
    if (HasFatalFailure()) return;
    QProcess refused;
    run(refused, {"--cycles", "2", "--mqtt-drain", "1", "--mqtt",
                  "mqtt://plant:wrong@127.0.0.1:" + QString::number(broker.port)});
    const QString said = Finished(refused, 0, 20000);
    EXPECT_TRUE(
        said.contains(": the broker refused the login: Connection Refused: not "
                      "authorised; retrying"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("stopped after 2 cycles; 0 state messages delivered"));
}

TEST_F(HeadlessPublishLive, ValuesAreHeldForThreeCyclesOfWhatTheLineCarriesNotOfTheInterval) {
    ASSERT_TRUE(broker.Start());
    // Eight stations in Modbus ASCII at 4800 baud: 216 characters a station on
    // the line (counters 17 + 139, inputs and outputs 17 + 13 each), 3.6 s a
    // cycle, which the announcement takes up as 4 s.
    startSimulator(1, kMovingSeed, {"--station", "1-8"});
    if (HasFatalFailure()) return;
    MqttSubscriber live(broker.port, "homeassistant/sensor/+/counter1/config"),
        status(broker.port, "test/cab/status");
    ASSERT_TRUE(live.Subscribed() && status.Subscribed());
    QProcess slowLine;
    run(slowLine,
        {"--station", "1-8", "--protocol", "ascii", "--baud", "4800", "--mqtt-discovery"});
    ASSERT_TRUE(WaitUntil([&] { return live.Messages().size() == 8; }, 5000));
    for (const auto& m : live.Messages())
        EXPECT_EQ(expiries(live, m.topic), std::vector<int>{12}) << m.topic;
    // Killed, the run is shown offline by its will.
    slowLine.kill();
    ASSERT_TRUE(slowLine.waitForFinished(15000));
    WaitUntil([&] { return status.Payloads("test/cab/status").size() == 2; }, 5000);
    EXPECT_EQ(status.Payloads("test/cab/status"), (std::vector<std::string>{"online", "offline"}));
}

// Slow replies the line's own time does not foresee: once the readings come
// further apart than announced, the announcement follows them. Then the port
// fails in the middle of station 2's reads.
TEST_F(HeadlessPublishLive, SlowRepliesStretchTheHoldAndTheCycleInHandAtAPortFailureArrives) {
    ASSERT_TRUE(broker.Start());
    MqttSubscriber live(broker.port, "test/cab/+/state"),
        configs(broker.port, "homeassistant/sensor/+/counter1/config");
    ASSERT_TRUE(live.Subscribed() && configs.Subscribed());
    startSimulator(1, kMovingSeed, {"--station", "1-3", "--delay", "200"});
    if (HasFatalFailure()) return;
    const QString csv = dir.filePath("run.csv");
    QProcess program;
    run(program, {"--station", "1-3", "--csv", csv, "--mqtt-discovery"});
    std::string topic;  // station 1, counter 1
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& m : configs.Messages())
                if (m.topic.find("_1/counter1/") != m.topic.npos) topic = m.topic;
            // The state follows its announcement on another connection: wait for both.
            return !topic.empty() && expiries(configs, topic).size() >= 2 &&
                   live.Payloads("test/cab/1/state").size() >= 2;
        },
        10000));
    // Nine requests a cycle: the fifth is station 2's second read.
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("requests") % 9 == 5; }, 8000));
    stopSimulator();
    Finished(program, 3);
    const std::vector<int> announced = expiries(configs, topic);
    EXPECT_EQ(announced.front(), 3) << "the interval: the line alone takes 0.1 s a cycle";
    const auto times = live.Payloads("test/cab/1/state");
    const auto at = [&](std::size_t i) {
        return QDateTime::fromString(json(times[i])["time"].toString(), Qt::ISODateWithMs);
    };
    const double apart = at(0).msecsTo(at(1)) / 1000.0;
    EXPECT_GT(apart, 1.5);
    EXPECT_GE(announced.back(), 2 * apart) << "a value is held well past the next reading";

    // The failed port cuts the cycle: station 2's last row is its cycle in hand,
    // its outputs not read.
    const std::map<QString, std::vector<std::string>> states = statesOf(csv);
    ASSERT_EQ(states.count("2"), 1u);
    EXPECT_TRUE(QString::fromStdString(states.at("2").back())
                    .endsWith("\"do\":[null,null,null,null,null,null,null,null]}"));
    expectStatesAsCsv(live, csv);
}

}  // namespace
}  // namespace tally::e2e
