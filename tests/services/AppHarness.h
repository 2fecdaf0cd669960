#pragma once

#include "services/CAppService.h"
#include "support/core/ZipFileReader.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"
#include "web/CloudFileManager.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace servicestest {

// A services object as the program builds one: its own data folder and
// resource archive in a temp folder, a registry, a file manager and a
// recording message sink. Members go in reverse order: the services object
// (and its reply handlers) first, the file manager's threads next.
class AppHarness {
public:
    // `entries`: what resource.zip holds.
    explicit AppHarness(const std::map<std::string, std::string>& entries)
        : files(registry, temp / "data" / "CloudFile"),
          app(registry, files, resources, temp / "data") {
        EXPECT_TRUE(WriteZip(temp / "resource.zip", entries));
        EXPECT_TRUE(resources.Open((temp / "resource.zip").string()));
        app.SetMessageSink(sink.Function());
    }

    // Starts the services as the main frame does.
    bool Start() { return app.StartServices("1.0.0.118", "v_ovad", 100118); }

    std::filesystem::path DataFolder() const { return temp / "data"; }

    testkit::TempDir temp;
    services::ServerRegistry registry;
    core::ZipFileReader resources;
    web::CloudFileManager files;
    RecordingSink sink;
    services::CAppService app;
};

// The resource archive entries for a running yarnly-local.
inline std::map<std::string, std::string> EntriesFor(const testkit::PlatformFixture& platform) {
    return PlatformEntries({platform.Host(), platform.GetPorts().gate},
                           {platform.Host(), platform.GetPorts().announcement},
                           platform.PublicPem());
}

} // namespace servicestest
