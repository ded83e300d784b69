// The --mqtt options through the whole command line and where the password comes
// from; the installed service's refusal is run in tests/install/service_test.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

#include "app/options/command_line.h"

namespace tally {
namespace {

const std::vector<std::string> kRun = {"--headless", "--port", "1",          "--baud", "9600",
                                       "--station",  "1",      "--protocol", "korvi",  "--every",
                                       "1",          "--read", "dc"};

CommandLine parse(std::vector<std::string> extra) {
    std::vector<std::string> args = kRun;
    args.insert(args.end(), extra.begin(), extra.end());
    return ParseCommandLine(args);
}

// The parses below read the password's other sources from the environment.
class MqttOptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv(kMqttPasswordVariable);
        ::unsetenv(kCredentialsVariable);
    }
    // A file in the test's own folder holding `text`; its path.
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(MqttOptionsTest, UrlsGiveSchemePortUserAndPasswordAndTheCsvBecomesOptional) {
    // url -> "tls host port user password" ("-": none)
    const std::pair<std::string, std::string> rows[] = {
        {"mqtt://broker", "0 broker 1883  -"},
        {"mqtts://broker.plant.example/", "1 broker.plant.example 8883  -"},
        {"mqtts://ops:p%40ss:w@[::1]:65535", "1 ::1 65535 ops p@ss:w"},
        {"mqtt://ops:@h", "0 h 1883 ops "},
        {"mqtt://[fe80::1%eth0]", "0 fe80::1%eth0 1883  -"},
    };
    for (const auto& [url, expected] : rows) {
        const CommandLine line = parse({"--mqtt", url});
        const MqttOptions& o = line.headless.mqtt;
        EXPECT_TRUE(o.enabled) << url << ": " << line.error;
        EXPECT_EQ(std::to_string(o.tls) + " " + o.host + " " + std::to_string(o.port) + " " +
                      o.user + " " + o.urlPassword.value_or("-"),
                  expected);
    }
    const CommandLine line = parse({"--mqtt", "mqtt://b", "--mqtt-discovery", "--mqtt-queue", "5",
                                    "--mqtt-drain", "0", "--mqtt-prefix", "site/hall 2"});
    const MqttOptions& m = line.headless.mqtt;
    EXPECT_EQ(std::tuple(line.error, m.discovery, m.discoveryPrefix, m.queueLimit, m.drainSeconds,
                         m.prefix),
              std::tuple("", true, "homeassistant", 5u, 0, "site/hall 2"));
    EXPECT_EQ(parse({"--mqtt", "mqtt://b", "--mqtt-discovery", "ha"}).headless.mqtt.discoveryPrefix,
              "ha");
    EXPECT_EQ(parse({}).error, "a headless run needs --csv or --mqtt");
    EXPECT_EQ(DefaultMqttPrefix("cab#1"), "tallyscope/cab_1");
}

TEST_F(MqttOptionsTest, MistakesStopTheRunWithTheirReason) {
    const std::string empty = file("empty", "\nsecond line\n");
    const std::string dollar = ": a topic prefix cannot start with $ (the broker's own topics)";
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--mqtt", "tcp://b"},
         "--mqtt tcp://b: give mqtt://[user[:password]@]host[:port] or mqtts://..."},
        {{"--mqtt", "mqtt://"}, "--mqtt mqtt://: the broker's host name is missing"},
        {{"--mqtt", "mqtt://b:65536"}, "--mqtt mqtt://b:65536: ports go from 1 to 65535"},
        {{"--mqtt", "mqtt://b/topic"},
         "--mqtt mqtt://b/topic: a broker URL has no path, query or fragment"},
        {{"--mqtt", "mqtt://:pw@b"}, "--mqtt mqtt://:***@b: the user name is missing or malformed"},
        {{"--mqtt", "mqtt://u:%4@b"},
         "--mqtt mqtt://u:***@b: the password is malformed (reserved characters as %XX)"},
        {{"--mqtt", "mqtt://[::1"}, "--mqtt mqtt://[::1: an IPv6 address needs its closing ]"},
        // A host name that could only fail at the first connection attempt.
        {{"--mqtt", "mqtts://hall\xC3\xA9"},
         "--mqtt mqtts://hall\xC3\xA9: \"hall\xC3\xA9\" is no host name (letters, digits and - "
         "between dots)"},
        {{"--mqtt", "mqtt://b", "--mqtt-prefix", "a/+/b"},
         "--mqtt-prefix a/+/b: a topic prefix cannot hold +, # or a NUL"},
        {{"--mqtt-prefix", "plant/"},
         "--mqtt-prefix plant/: a topic prefix neither starts nor ends with /"},
        // The broker drops what a client publishes under $ without a word.
        {{"--mqtt-prefix", "$SYS/plant"}, "--mqtt-prefix $SYS/plant" + dollar},
        {{"--mqtt-discovery=$ha"}, "--mqtt-discovery $ha" + dollar},
        {{"--mqtt-prefix", "plant//hall"},
         "--mqtt-prefix plant//hall: a topic prefix has no empty level (//)"},
        {{"--mqtt-ca", "/nonexistent/ca.pem"},
         "--mqtt-ca /nonexistent/ca.pem: cannot be read: No such file or directory"},
        {{"--mqtt-password-file", empty},
         "--mqtt-password-file " + empty + ": its first line, the password, is empty"},
        {{"--mqtt-drain", "3601"}, "--mqtt-drain 3601: give 0 to 3600 seconds"},
        {{"--mqtt-keepalive", "4"}, "--mqtt-keepalive 4: give 5 to 3600 seconds"},
    };
    for (const auto& [extra, error] : refused) {
        const CommandLine bad = parse(extra);
        EXPECT_EQ(bad.action, CommandLine::Action::Fail) << extra.front();
        EXPECT_EQ(bad.error, error);
    }
}

TEST_F(MqttOptionsTest, EveryMqttOptionWithoutABrokerIsRefusedAlsoFromTheOptionsFile) {
    const std::string ca = file("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    const std::string password = file("password", "right\n");
    const std::vector<std::string> options[] = {
        {"--mqtt-ca", ca},     {"--mqtt-password-file", password}, {"--mqtt-prefix", "plant"},
        {"--mqtt-discovery"},  {"--mqtt-client-id", "cab"},        {"--mqtt-queue", "5"},
        {"--mqtt-drain", "1"}, {"--mqtt-keepalive", "30"},
    };
    for (const std::vector<std::string>& option : options) {
        std::vector<std::string> extra = option;
        extra.insert(extra.end(), {"--csv", "-"});
        const std::string error =
            option.front() + " needs --mqtt URL: without a broker it does nothing";
        EXPECT_EQ(parse(extra).error, error);
        // Taken with --mqtt, and from an options file as from the command line.
        extra.insert(extra.end(), {"--mqtt", "mqtt://u@b"});
        EXPECT_EQ(parse(extra).error, "");
        const std::string conf =
            file("run.conf", option.front().substr(2) + (option.size() > 1 ? " " + option[1] : "") +
                                 "\ncsv -\n");
        EXPECT_EQ(parse({"--options-file", conf}).error, error);
    }
}

TEST_F(MqttOptionsTest, ThePasswordComesFromTheUrlTheFileTheCredentialOrTheEnvironment) {
    const std::string passwordFile = file("password", "from-file\r\nnot this\n");
    QTemporaryDir credentials;
    const std::string folder = credentials.path().toStdString();
    const std::string credential = folder + "/mqtt-password";
    std::ofstream(credential, std::ios::binary) << "from-credential\n";
    const auto password = [&](const std::string& url, const char* credentialsFolder,
                              const char* environment, bool withFile = false) {
        std::vector<std::string> extra{"--mqtt", url};
        if (withFile) extra.insert(extra.end(), {"--mqtt-password-file", passwordFile});
        CommandLine line = parse(extra);
        std::string why = line.error;
        if (why.empty())
            why = FinishMqttOptions(line.headless.mqtt, credentialsFolder, environment);
        return why.empty() ? MqttPassword(line.headless.mqtt, environment).value_or("-")
                           : "refused: " + why;
    };
    const char* const user = "mqtt://plant@b";
    EXPECT_EQ(password("mqtt://plant:from-url@b", folder.c_str(), "from-env"), "from-url");
    EXPECT_EQ(password(user, folder.c_str(), "from-env", true), "from-file");
    EXPECT_EQ(password(user, folder.c_str(), "from-env"), "from-credential");
    EXPECT_EQ(password(user, nullptr, "from-env"), "from-env");
    // A service without the credential's file goes on without it; "" is no password.
    EXPECT_EQ(password(user, dir.path().toStdString().c_str(), "from-env"), "from-env");
    EXPECT_EQ(password(user, "", ""), "-");

    // A password for no user is no login at all: refused, naming where it came from
    // (the credential: the service test runs the program with one).
    const std::string needsUser = " needs a user name in the --mqtt URL (mqtts://user@host)";
    EXPECT_EQ(password("mqtts://b", nullptr, "from-env"),
              "refused: the password from $TALLYSCOPE_MQTT_PASSWORD" + needsUser);
    EXPECT_EQ(password("mqtts://b", nullptr, nullptr, true),
              "refused: the password from --mqtt-password-file " + passwordFile + needsUser);
    EXPECT_EQ(password("mqtts://b", nullptr, ""), "-");

    // A credential that is there but cannot be read is a mistake.
    ASSERT_EQ(std::remove(credential.c_str()), 0);
    ASSERT_EQ(::mkdir(credential.c_str(), 0700), 0);
    EXPECT_EQ(
        password(user, folder.c_str(), nullptr),
        "refused: the credential mqtt-password (" + credential + ") cannot be read: read error");
}

// Every refusal of a URL or argument that holds the password (the program prints the
// refusal as it is), and any text that echoes a URL.
TEST_F(MqttOptionsTest, NoRefusalShowsThePassword) {
    const std::string conf = file("line1.conf", "mqtt mqtt://plant:Secret@bad host\n");
    const std::vector<std::string> refused[] = {
        {"--mqtt", "http://plant:Secret@host"},
        {"--mqtt", "mqtt://plant:Secret@bad host"},
        {"--mqtt", "mqtt://plant:Se/cret@host"},
        {"--mqtt", "plant:Secret@host"},
        {"--mqt=mqtt://plant:Secret@host"},
        {"--csv", "-", "mqtt://plant:Secret@host"},
        {"--csv", "-", "--mqtt-discovery", "mqtt://plant:Secret@host"},
        {"--options-file", conf},
    };
    for (const std::vector<std::string>& args : refused) {
        const CommandLine line = parse(args);
        EXPECT_EQ(line.action, CommandLine::Action::Fail) << line.error;
        EXPECT_EQ(line.error.find("Secret"), std::string::npos) << line.error;
        EXPECT_NE(line.error.find("***"), std::string::npos) << line.error;
    }
    EXPECT_EQ(MaskedPassword("mqtt://plant:Se@c://r:et@b"), "mqtt://plant:***@b");
    EXPECT_EQ(MaskedPassword("mqtt://plant@[::1]:1883"), "mqtt://plant@[::1]:1883");
}

TEST(MqttIdentity, EachHostPortPathAndPrefixIsACollectorOfItsOwn) {
    const std::string id = DefaultMqttClientId("cab 1", "/srv/lineA/COM1", "plant/a");
    EXPECT_EQ(id.rfind("tallyscope-cab_1-COM1-", 0), 0u) << id;
    EXPECT_EQ(id.size(), std::string("tallyscope-cab_1-COM1-").size() + 8);
    EXPECT_EQ(DefaultMqttClientId("cab 1", "/srv/lineA/COM1", "plant/a"), id) << "stable";
    EXPECT_EQ(DefaultMqttClientId("cab1", "3", "p").rfind("tallyscope-cab1-port3-", 0), 0u);
    const std::string others[] = {
        DefaultMqttClientId("cab 1", "/srv/lineA/COM1", "plant/b"),
        DefaultMqttClientId("cab 2", "/srv/lineA/COM1", "plant/a"),
        // The parts are kept apart: a character moved from one to the next is another identity.
        DefaultMqttClientId("cab 1", "/srv/lineA/COM1p", "lant/a"),
    };
    for (const std::string& other : others)
        EXPECT_NE(other, id);
    const std::string longest =
        DefaultMqttClientId(std::string(200, 'h'), "/x/" + std::string(200, 'p'), "p");
    EXPECT_LE(longest.size(), 64u);
    EXPECT_EQ(longest.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
              std::string::npos);
}

}  // namespace
}  // namespace tally
