#pragma once

namespace httplib {
class Server;
}

namespace platform {

class Platform;

// The editors' side of the platform, on its own loopback port: review
// decisions, publishing, author messages, cloud configuration, upgrades,
// announcements, fault injection and read-back for tests. Every request must
// carry the token kept in the data folder's admin-token file in the header
// "X-Admin-Token". Parameters come as form fields (URL-encoded or multipart)
// or in the query; answers are JSON objects with "ok" and, on failure,
// "error".
class AdminRoutes {
public:
    static void Install(httplib::Server& server, Platform& platform);
};

} // namespace platform
