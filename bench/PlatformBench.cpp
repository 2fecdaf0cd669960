// yarnly-local under load: small HTTP requests against a started platform,
// and 16 authors saving 1 MB books at once through the book service (the
// storage path every main-server save takes).

#include "platform/AccountService.h"
#include "platform/BookService.h"
#include "platform/PlatformStorage.h"
#include "platform/RsaKeyPair.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <httplib.h>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

testkit::PlatformFixture& SharedPlatform() {
    static testkit::PlatformFixture platform;
    static const bool started = platform.Start();
    (void)started;
    return platform;
}

// One keep-alive connection asking the gate for the server list.
void BM_PlatformSmallRequests(benchmark::State& state) {
    auto& platform = SharedPlatform();
    httplib::Client client(platform.Host(), platform.GetPorts().gate);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        const auto result = client.Get("/server/list");
        if (!result || result->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(result->body.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformSmallRequests)->UseRealTime();

// 16 threads, each its own author and book, saving 1 MB contents for
// YARNLY_BENCH_SECONDS (default 10) seconds.
void BM_PlatformConcurrentSaves(benchmark::State& state) {
    const char* env = std::getenv("YARNLY_BENCH_SECONDS");
    const int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 10;
    constexpr int kClients = 16;
    constexpr std::size_t kBookBytes = 1024 * 1024;
    for (auto _ : state) {
        testkit::TempDir dir;
        platform::PlatformStorage storage;
        std::string error;
        if (!storage.Open(dir.Path(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        platform::RsaKeyPair keys;
        platform::AccountService accounts(storage, keys);
        platform::BookService books(storage);
        std::vector<std::int64_t> ids;
        for (int i = 0; i < kClients; ++i) {
            const std::string account = "+86137000" + std::to_string(10000 + i);
            accounts.CreateAccount(account, std::string(32, 'a'), "");
            platform::BookService::NewBookRequest request;
            request.name = "book";
            ids.push_back(books.NewBook(account, request).record.bookId);
        }
        std::atomic<bool> stop{false};
        std::vector<std::vector<double>> latencies(kClients);
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClients; ++i) {
            threads.emplace_back([&, i] {
                const std::string account = "+86137000" + std::to_string(10000 + i);
                platform::BookService::SaveRequest save;
                save.bookId = ids[i];
                save.compressed = 1;
                save.content.assign(kBookBytes, static_cast<char>('a' + i));
                while (!stop.load()) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto reply = books.Save(account, "bench", save);
                    const auto t1 = std::chrono::steady_clock::now();
                    if (reply.code != 20005) {
                        break;
                    }
                    save.version = reply.newVersion;
                    latencies[i].push_back(
                        std::chrono::duration<double, std::milli>(t1 - t0).count());
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (auto& thread : threads) {
            thread.join();
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<double> all;
        for (const auto& list : latencies) {
            all.insert(all.end(), list.begin(), list.end());
        }
        std::sort(all.begin(), all.end());
        const double p99 = all.empty() ? 0 : all[static_cast<std::size_t>(all.size() * 0.99)];
        state.counters["saves_per_s"] = static_cast<double>(all.size()) / elapsed;
        state.counters["MB_per_s"] =
            static_cast<double>(all.size()) * kBookBytes / 1048576.0 / elapsed;
        state.counters["p99_ms"] = p99;
    }
}
BENCHMARK(BM_PlatformConcurrentSaves)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
