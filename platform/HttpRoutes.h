#pragma once

namespace httplib {
class Server;
struct Request;
} // namespace httplib

#include <string>

namespace platform {

class Platform;

// The routes of the platform's HTTP services, one installer per service.
class HttpRoutes {
public:
    // "/server/list" and "/server/request?type=".
    static void InstallGate(httplib::Server& server, Platform& platform);
    // Catalogues, book detail, upgrade, WeChat stand-in pages and exchanges,
    // announcement pages.
    static void InstallWeb(httplib::Server& server, Platform& platform);
    // "/dir/assign", uploads and downloads by remote name.
    static void InstallFile(httplib::Server& server, Platform& platform);
    // "/clientlog" and "/analysislog".
    static void InstallLog(httplib::Server& server, Platform& platform);
    // "/publish/judgenotice".
    static void InstallAnnouncement(httplib::Server& server, Platform& platform);

    // A form field from a multipart or URL-encoded body, or the query.
    static std::string FormValue(const httplib::Request& request, const std::string& name);
};

} // namespace platform
