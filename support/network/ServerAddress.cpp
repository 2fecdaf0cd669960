/*
 * Builds plain HTTP URLs for server and gate addresses, and picks the failure text shown when a
 * server type has no address.
 */
#include "support/network/ServerAddress.h"

namespace network {

namespace {

std::string HttpUrl(const std::string& host, int port, std::string_view path) {
    std::string url = "http://";
    url += host;
    url += ':';
    url += std::to_string(port);
    url += path;
    return url;
}

} // namespace

std::string ServerAddress::Url(std::string_view path) const {
    return HttpUrl(host, port, path);
}

std::string GateAddress::Url(std::string_view path) const {
    return HttpUrl(host, port, path);
}

std::string MissingServerText(int type) {
    switch (type) {
    case network::kMainServer:
        return "获取main服务器地址失败，请稍后再试!";
    case network::kFileServer:
        return "获取file服务器地址失败，请稍后再试!";
    case network::kWebServer:
        return "获取web服务器地址失败，请稍后再试!";
    default: // the login and log servers share the login server's text
        return "获取login服务器地址失败，请稍后再试!";
    }
}

} // namespace network
