// The options of a headless run that publish to an MQTT broker (--mqtt URL and
// the --mqtt-... options), each value checked as it is taken, so a mistyped
// URL stops the run at once with its reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "publish/command_allow.h"

namespace tally {

struct MqttOptions {
    bool enabled = false;  // --mqtt given
    bool tls = false;      // mqtts://
    std::string host;
    int port = 1883;
    std::string user;
    std::optional<std::string> urlPassword;
    std::optional<std::string> filePassword;        // --mqtt-password-file, read when given
    std::string passwordFile;                       // its path, for the messages
    std::optional<std::string> credentialPassword;  // the service's, see FinishMqttOptions
    std::string caFile;                             // --mqtt-ca
    std::string prefix;                             // "": tallyscope/<hostname>
    std::string clientId;                           // "": from host and port
    std::size_t queueLimit = 28'800;                // one hour of 8 stations at 1 s
    int drainSeconds = 10;
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    int keepAliveSeconds = 60;
    // --allow: what commands received may do, by station; empty, nothing is subscribed.
    AllowList allow;
};

constexpr const char* kMqttPasswordVariable = "TALLYSCOPE_MQTT_PASSWORD";
// The file in systemd's $CREDENTIALS_DIRECTORY that holds the broker password
// (LoadCredential= in the service unit): readable by that service alone.
constexpr const char* kCredentialsVariable = "CREDENTIALS_DIRECTORY";
constexpr const char* kMqttPasswordCredential = "mqtt-password";

// Takes a broker URL ("mqtts://user@broker:8884") into `options`; returns why
// it is refused, or "".
std::string ParseMqttUrl(MqttOptions& options, const std::string& url);

// Checks the --mqtt options of a run as a whole, once all are taken, and reads
// the password credential from `credentialsDirectory` ($CREDENTIALS_DIRECTORY,
// nullptr when unset) when it holds one. `environment` is $TALLYSCOPE_MQTT_PASSWORD.
// Returns why the run cannot go on (a password without a user name, an empty or
// unreadable credential), or "".
std::string FinishMqttOptions(MqttOptions& options, const char* credentialsDirectory,
                              const char* environment);

// The password to log in with: the URL's, else --mqtt-password-file's, else the
// credential's, else the environment's.
std::optional<std::string> MqttPassword(const MqttOptions& options, const char* environment);

// `text` (a URL, or any value or argument echoed in a message) with the password
// of a "user:password@" in it shown as "***": "mqtt://plant:***@broker".
std::string MaskedPassword(const std::string& text);

// Defaults made from the machine's name, the same on every start: "tallyscope/cabinet-3".
std::string DefaultMqttPrefix(const std::string& hostName);
// The collector's identity, the same on every start and different for any other
// host, port or prefix: its default client id, and the root of its discovery
// ids. `port` is the port as the run names it with a path made absolute
// ("/home/op/lineA/COM1"). "tallyscope-cabinet-3-COM1-1f0c93ab"
std::string DefaultMqttClientId(const std::string& hostName, const std::string& port,
                                const std::string& prefix);

// Why a broker's host name (as in a URL, an IPv6 address without its brackets)
// cannot be right, or "".
std::string CheckHostName(const std::string& host);

// Why a topic prefix cannot be used, or "".
std::string CheckTopicPrefix(const std::string& prefix);

// The first line of a file (a password, or a check that a certificate file can
// be read), without its line end; nullopt, with the reason in `error`, when unreadable.
std::optional<std::string> ReadFirstLine(const std::string& path, std::string& error);

}  // namespace tally
