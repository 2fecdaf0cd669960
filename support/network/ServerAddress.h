#pragma once

#include <string>
#include <string_view>

namespace network {

// Server types the platform's gate knows.
enum ServerType : int {
    kLoginServer = 0,
    kMainServer = 1,
    kFileServer = 5,
    kLogServer = 11,
    kWebServer = 23,
};

// Where one server type is; type -1 and an empty host when none is known.
struct ServerAddress {
    int type = -1;
    std::string host;
    int port = 0;

    bool Known() const { return type != -1; }
    // "http://host:port" followed by `path` (which starts with "/" or is empty).
    std::string Url(std::string_view path = {}) const;
    bool operator==(const ServerAddress&) const = default;
};

// A gate (or the announcement server): a host and a port without a type.
struct GateAddress {
    std::string host;
    int port = 0;

    std::string Url(std::string_view path = {}) const;
    bool operator==(const GateAddress&) const = default;
};

// The failure text of a request that finds no address for its type.
std::string MissingServerText(int type);

} // namespace network
