#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/options/command_line.h"
#include "app/options/options_file.h"

namespace tally {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OwnOptionsActQtOptionsPassOnAndAnythingElseIsRefusedByName) {
    const std::tuple<std::vector<std::string>, Action, std::string> rows[] = {
        {{}, Action::RunWindow, ""},
        {{"-v"}, Action::ShowVersion, ""},
        {{"--version", "--help"}, Action::ShowHelp, ""},
        // Qt takes its own options, with one dash or two; their values are not ours.
        {{"-platform", "offscreen", "--version"}, Action::ShowVersion, ""},
        {{"--style", "fusion", "-reverse", "-session", "x"}, Action::RunWindow, ""},
        {{"-style"}, Action::Fail, "-style needs a value"},
        {{"--verison"}, Action::Fail, "unknown option --verison"},
        {{"-"}, Action::Fail, "unexpected argument -"},
    };
    for (const auto& [args, action, error] : rows) {
        const CommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.action, action) << (args.empty() ? "" : args.front());
        EXPECT_EQ(line.error, error);
    }
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

TEST(CommandLine, AHeadlessRunTakesItsOptionsAndEveryMistakeIsRefusedWithItsReason) {
    const std::string run =
        "--headless --port 2 --baud 9600 --station 31 --protocol rtu --every 5 --read dc,do --csv "
        "x";
    const CommandLine line =
        ParseCommandLine(words(run + " --multiply 1,2,3,4,5,6,7,-0.5 --cycles=3"));
    ASSERT_EQ(line.action, Action::RunHeadless) << line.error;
    const HeadlessOptions& o = line.headless;
    EXPECT_TRUE(o.portNumber == 2 && o.baud == 9600 && o.station == 31 && o.everySeconds == 5 &&
                o.protocol == Protocol::ModbusRtu && o.csv == "x" && o.cycles == 3);
    EXPECT_TRUE(o.readCounters && !o.readInputs && o.readOutputs && o.multipliers[7] == -0.5);
    // Station 0 in the own protocol; any count of cycles a 64-bit number holds.
    const CommandLine own =
        ParseCommandLine(words(run + " --station 0 --protocol korvi --cycles 9223372036854775807"));
    ASSERT_EQ(own.action, Action::RunHeadless) << own.error;
    EXPECT_EQ(own.headless.station, 0);
    EXPECT_EQ(own.headless.cycles, 9223372036854775807);
    // Several stations, each with its multipliers or the common ones, and a pause.
    const CommandLine many = ParseCommandLine(
        words(run + " --station 7,1-3 --pause 1000 --multiply 2:2,2,2,2,2,2,2,2 --multiply "
                    "1:-1,1,1,1,1,1,1,1"));
    ASSERT_EQ(many.action, Action::RunHeadless) << many.error;
    EXPECT_EQ(many.headless.stations, (std::vector<int>{7, 1, 2, 3}));
    EXPECT_TRUE(many.headless.station == 7 && many.headless.pauseMs == 1000 &&
                many.headless.stationMultipliers.size() == 2 &&
                many.headless.stationMultipliers.at(1)[0] == -1.0);

    const std::string cycles = ": give a whole number from 1 to 9223372036854775807";
    const std::pair<std::string, std::string> refused[] = {
        {run + " --port 17", "--port 17: port numbers go from 1 to 16"},
        {run + " --baud 9601",
         "--baud 9601: use 1200, 2400, 4800, 9600, 14400, 19200, 28800 or 57600"},
        {run + " --multiply 1,2,3,4,5,6,7,2e5",
         "--multiply: multiplier 8 (2e5) is not a number from -10000 to 10000"},
        {"--headless --port 1", "a headless run needs --baud"},
        {run + " --cycles 9223372036854775808", "--cycles 9223372036854775808" + cycles},
        {run + " --cycles 0", "--cycles 0" + cycles},
        {run + " --station 32", "--station 32: 32 is not a station 0 to 31"},
        {run + " --station 0,1",
         "--station: station 0 is the Modbus broadcast address, which no module answers; use "
         "1-31 with Modbus"},
        {run + " --pause 1001", "--pause 1001: give whole milliseconds from 0 to 1000"},
        {run + " --every 0",
         "--every 0: give whole seconds from 1 to 60 (0, the window's single read, has no "
         "meaning in a headless run)"},
        {run + " --every 61", "--every 61: give whole seconds from 1 to 60"},
        {run + " --multiply 32:1,1,1,1,1,1,1,1",
         "--multiply 32:1,1,1,1,1,1,1,1: the station before \":\" goes from 0 to 31"},
        {run + " --multiply 4:1,1,1,1,1,1,1,1", "--multiply 4:...: station 4 is not in --station"},
        {"--port 1", "--port belongs to a headless run: add --headless"},
    };
    for (const auto& [args, error] : refused) {
        const CommandLine bad = ParseCommandLine(words(args));
        EXPECT_EQ(bad.action, Action::Fail) << args;
        EXPECT_EQ(bad.error, error);
    }
}

TEST(CommandLine, CommandsAreAllowedByStationAndOnlyThoseTheProtocolHasFramesFor) {
    const std::string run =
        "--headless --port 1 --baud 9600 --station 1-4,7 --every 1 --read do --mqtt mqtt://b";
    const CommandLine own = ParseCommandLine(
        words(run + " --protocol korvi --allow 1-4:do --allow 7:do,clear,preset,enable "
                    "--allow 2:clear"));
    ASSERT_EQ(own.action, Action::RunHeadless) << own.error;
    EXPECT_EQ(own.headless.mqtt.allow, (AllowList{{1, 1u}, {2, 3u}, {3, 1u}, {4, 1u}, {7, 15u}}));
    EXPECT_EQ(ParseCommandLine(words(run + " --protocol rtu --allow 1-4,7:do")).action,
              Action::RunHeadless);

    const std::pair<std::string, std::string> refused[] = {
        {" --protocol korvi --allow 1:do,switch",
         "--allow 1:do,switch: unknown action \"switch\": use do, clear, preset or enable"},
        {" --protocol korvi --allow do", "--allow do: give STATIONS:ACTIONS, such as 1-4:do"},
        {" --protocol korvi --allow 5:do", "--allow 5:...: station 5 is not in --station"},
        {" --protocol ascii --allow 1:do --allow 4:do,preset,enable",
         "--allow 4:preset,enable: under Modbus only do can be allowed (clear, preset and enable "
         "exist in the Korvi protocol only)"},
    };
    for (const auto& [args, error] : refused)
        EXPECT_EQ(ParseCommandLine(words(run + args)).error, error);
}

TEST(OptionsFile, OneOptionALineCommentsAndBlanksSkippedAndMistakesNamedByLine) {
    const std::tuple<std::string, std::vector<std::string>, std::string> rows[] = {
        {"# a comment\n\n   \t\r\n", {}, ""},
        {"\xEF\xBB\xBFheadless\r\n  port\t /dev/by-id/usb A #1 \r\n--baud 9600",
         {"--headless", "--port=/dev/by-id/usb A #1", "--baud=9600"},
         ""},
        {"port 1\n\n-p 1\n", {}, "f:3: write the option's name without dashes, as in \"port 1\""},
        {std::string("port 1\ncsv a\0b\n", 14), {}, "f:2: the line holds a NUL character"},
    };
    for (const auto& [text, args, error] : rows) {
        const OptionsFile file = ParseOptionsFile("f", text);
        std::vector<std::string> got;
        for (const OptionsFileLine& line : file.lines)
            got.push_back(line.arg);
        EXPECT_EQ(got, args) << text;
        EXPECT_EQ(file.error, error);
    }
}

// A file of the test's own, removed at the end.
struct TempFile {
    explicit TempFile(const std::string& text)
        : path(::testing::TempDir() + "options-" + std::to_string(::getpid()) + ".conf") {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(OptionsFile, GivesTheRunItDescribesAndTheCommandLineOverridesIt) {
    const TempFile file(
        "# line 1\nheadless\nport /dev/ttyUSB0\nbaud 9600\nstation 31\nprotocol rtu\nevery 5\n"
        "read dc,do\nmultiply 1,2,3,4,5,6,7,-0.5\ncsv /var/lib/x/line 1.csv\n"
        "mqtt mqtt://plant:secret@broker:1884\nmqtt-discovery\nmqtt-client-id cabinet #1\n"
        "allow 31:do\n");
    const CommandLine a = ParseCommandLine({"--options-file", file.path});
    ASSERT_EQ(a.action, Action::RunHeadless) << a.error;
    const HeadlessOptions& x = a.headless;
    // Spaces and a "#" inside a value are the value's.
    EXPECT_EQ(
        std::tuple(x.port, x.baud, x.station, x.protocol, x.everySeconds, x.csv),
        std::tuple("/dev/ttyUSB0", 9600, 31, Protocol::ModbusRtu, 5, "/var/lib/x/line 1.csv"));
    EXPECT_TRUE(x.readCounters && !x.readInputs && x.readOutputs && x.multipliers[7] == -0.5);
    EXPECT_EQ(std::tuple(x.mqtt.host, x.mqtt.port, *x.mqtt.urlPassword, x.mqtt.discovery,
                         x.mqtt.clientId, x.mqtt.allow),
              std::tuple("broker", 1884, "secret", true, "cabinet #1", AllowList{{31, 1u}}));

    // Whatever the command line says wins, wherever it stands.
    const CommandLine over =
        ParseCommandLine({"--station", "3", "--options-file", file.path, "--csv=-"});
    EXPECT_TRUE(over.headless.station == 3 && over.headless.csv == "-" &&
                over.headless.baud == 9600);
}

TEST(OptionsFile, MistakesNameTheFileAndLineAndAnUnreadableFileItsReason) {
    const std::pair<std::string, std::string> refused[] = {
        {"headless\n\nport 17\n", ":3: --port 17: port numbers go from 1 to 16"},
        {"# no value\nbaud\n", ":2: --baud needs a value"},
        {"headless yes\n", ":1: --headless takes no value"},
        {"options-file other.conf\n", ":1: an options file cannot name another one"},
        // The command line's own options have no place in a run's file.
        {"help\n", ":1: --help belongs on the command line, not in an options file"},
    };
    for (const auto& [text, error] : refused) {
        const TempFile file(text);
        EXPECT_EQ(ParseCommandLine({"--headless", "--options-file", file.path}).error,
                  file.path + error);
    }
    EXPECT_EQ(ParseCommandLine({"--headless", "--options-file", "/nonexistent/x.conf"}).error,
              "/nonexistent/x.conf: No such file or directory");
    EXPECT_EQ(ParseCommandLine({"--headless", "--options-file", "/dev/zero"}).error,
              "/dev/zero: larger than an options file can be (1 MiB)");
}

}  // namespace
}  // namespace tally
