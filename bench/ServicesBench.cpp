// The download cache against a started yarnly-local: one 4 MB file fetched
// into a fresh "CloudFile" folder through the queue (manager thread, download
// thread, temporary file, fsync, rename), compared with the bare transfer of
// the same file into memory.

#include "bench/BenchRatios.h"
#include "services/ServerRegistry.h"
#include "support/network/HttpClient.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"
#include "web/CloudFileManager.h"

#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

// 4 MiB, 4194304 bytes.
constexpr std::size_t kFileBytes = 4 * 1024 * 1024;

// Started and uploaded once: ready is true only when the platform starts, the registry refreshes
// and the upload yields a fid.
struct UploadedFile {
    testkit::PlatformFixture platform;
    services::ServerRegistry registry;
    std::string fid;
    bool ready = false;

    UploadedFile() {
        // This folder belongs to the constructor alone; after the upload only fid is needed.
        testkit::TempDir temp;
        if (!platform.Start()) {
            return;
        }
        registry.SetGates({{platform.Host(), platform.GetPorts().gate}});
        std::string bytes(kFileBytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The pattern is i * 131 % 251, so i = 2 gives 262 % 251 = 11.
            bytes[i] = static_cast<char>(i * 131 % 251);
        }
        testkit::WriteText(temp / "file.bin", bytes);
        web::CloudFileManager files(registry, temp / "CloudFile");
        // The && stops at a failed refresh, so no upload is tried then.
        ready = registry.RefreshAll() && files.UploadFiles({(temp / "file.bin").string()}, fid);
    }
};

UploadedFile& Shared() {
    static UploadedFile file;
    return file;
}

void BM_CloudFileDownload4MB(benchmark::State& state) {
    UploadedFile& shared = Shared();
    if (!shared.ready) {
        state.SkipWithError("no platform");
        return;
    }
    for (auto _ : state) {
        // A new cache folder in each iteration, so every fetch is a real download and never a
        // cached hit.
        testkit::TempDir cache;
        web::CloudFileManager files(shared.registry, cache.Path());
        files.StartDownloads();
        files.Enqueue(shared.fid, 0);
        // Polls every 200 µs until the file is cached; a negative status ends the run as skipped.
        while (files.GetStatus(shared.fid, 0) != web::kDownloadCached) {
            if (files.GetStatus(shared.fid, 0) < 0) {
                state.SkipWithError("download failed");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CloudFileDownload4MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HttpGetBytes4MB(benchmark::State& state) {
    UploadedFile& shared = Shared();
    if (!shared.ready) {
        state.SkipWithError("no platform");
        return;
    }
    const network::ServerAddress server = shared.registry.GetServer(network::kFileServer);
    // The file is fetched straight from the file server at the fid's path, with no queue or disk
    // involved.
    const std::string url =
        "http://" + server.host + ":" + std::to_string(server.port) + "/" + shared.fid;
    for (auto _ : state) {
        core::Buffer body;
        // A transfer that returns a different length counts as a failure.
        if (!network::HttpGetBytes(url, body) || body.Length() != kFileBytes) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_HttpGetBytes4MB)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kRatio = bench::AddRatio("BM_CloudFileDownload4MB", "BM_HttpGetBytes4MB");

} // namespace
