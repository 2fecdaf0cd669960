#pragma once

#include "support/core/ServiceResult.h"

#include <string>
#include <string_view>

namespace services {

class ServerCaller;

// What the upgrade check tells of the newest release.
struct UpgradeInfo {
    std::string version;
    bool force = false;
    std::string fid;
    std::string changelog;
    std::string md5;
    int size = 0;
    std::string fromVersion;
    std::string toVersion;
};

// The upgrade check's answer, read without the transfer (tests and fuzzing
// use it directly).
core::ServiceResult ReadUpgradeAnswer(std::string_view body, UpgradeInfo& info);

// The upgrade check of the web server. Shows nothing.
class UpgradeCheck {
public:
    // The caller must outlive this object.
    explicit UpgradeCheck(ServerCaller& caller) : m_caller(caller) {}

    core::ServiceResult RequestUpgrade(UpgradeInfo& info);

private:
    ServerCaller& m_caller;
};

} // namespace services
