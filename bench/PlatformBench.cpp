// yarnly-local under load: small HTTP and binary requests against a started
// platform, and 16 authors saving 1 MB books at once, both through the book
// service alone (the storage path every main-server save takes) and over the
// wire to the main server (framing, session check and storage).

#include "platform/AccountService.h"
#include "platform/BookService.h"
#include "platform/PlatformStorage.h"
#include "platform/RsaKeyPair.h"
#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/PasswordCipher.h"
#include "protocol/Signature.h"
#include "support/core/Md5.h"
#include "support/network/TCPConn.h"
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

constexpr int kClients = 16;
constexpr std::size_t kBookBytes = 1024 * 1024;

int BenchSeconds() {
    const char* env = std::getenv("YARNLY_BENCH_SECONDS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 10;
}

// Throughput and p50/p99 latency from every client's save latencies.
void ReportSaves(benchmark::State& state, const std::vector<std::vector<double>>& latencies,
                 double elapsed) {
    std::vector<double> all;
    for (const auto& list : latencies) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    const double p99 = all.empty() ? 0 : all[static_cast<std::size_t>(all.size() * 0.99)];
    const double p50 = all.empty() ? 0 : all[all.size() / 2];
    state.counters["saves_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["MB_per_s"] = static_cast<double>(all.size()) * kBookBytes / 1048576.0 / elapsed;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
}

// The book service over its storage in a temp folder, with authors of
// their own: the storage path every main-server save takes, without the wire.
struct LocalBookService {
    bool Open(std::string& error) { return storage.Open(dir.Path(), error); }
    static std::string Author(int i) { return "+86137000" + std::to_string(10000 + i); }
    // Author i's account and a new book of theirs; the book's id.
    std::int64_t NewAuthorBook(int i) {
        accounts.CreateAccount(Author(i), std::string(32, 'a'), "");
        platform::BookService::NewBookRequest request;
        request.name = "book";
        return books.NewBook(Author(i), request).record.bookId;
    }

    testkit::TempDir dir;
    platform::PlatformStorage storage;
    platform::RsaKeyPair keys;
    platform::AccountService accounts{storage, keys};
    platform::BookService books{storage};
};

// The server's own work for one 1 MB save, without waiting for the disk:
// both database connections run with synchronous=OFF, so what is timed is
// the version check, the write into the database and the commit, not the
// fsync (which the concurrent benchmarks include).
void BM_PlatformSaveWorkWithoutSync(benchmark::State& state) {
    LocalBookService service;
    std::string error;
    if (!service.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!service.storage.Db().Exec("PRAGMA synchronous=OFF") ||
        !service.storage.ContentDb().Exec("PRAGMA synchronous=OFF")) {
        state.SkipWithError("cannot turn the sync off");
        return;
    }
    const std::string account = LocalBookService::Author(0);
    platform::BookService::SaveRequest save;
    save.bookId = service.NewAuthorBook(0);
    save.compressed = 1;
    // Two contents that differ in every page, saved in turn: SQLite skips
    // writing pages a save leaves unchanged, and a real save (compressed and
    // enciphered) changes them all.
    std::string contents[2] = {std::string(kBookBytes, '\0'), std::string(kBookBytes, '\0')};
    std::uint32_t seed = 1;
    for (std::string& content : contents) {
        for (char& c : content) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
    }
    std::size_t turn = 0;
    for (auto _ : state) {
        save.content = contents[turn++ % 2];
        const auto reply = service.books.Save(account, "bench", save);
        if (reply.code != 20005) {
            state.SkipWithError("save refused");
            return;
        }
        save.version = reply.newVersion;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBookBytes));
}
BENCHMARK(BM_PlatformSaveWorkWithoutSync)->Unit(benchmark::kMillisecond);

// 16 threads, each its own author and book, saving 1 MB contents for
// YARNLY_BENCH_SECONDS (default 10) seconds.
void BM_PlatformConcurrentSaves(benchmark::State& state) {
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        LocalBookService service;
        std::string error;
        if (!service.Open(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        platform::BookService& books = service.books;
        std::vector<std::int64_t> ids;
        for (int i = 0; i < kClients; ++i) {
            ids.push_back(service.NewAuthorBook(i));
        }
        std::atomic<bool> stop{false};
        std::vector<std::vector<double>> latencies(kClients);
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClients; ++i) {
            threads.emplace_back([&, i] {
                const std::string account = LocalBookService::Author(i);
                platform::BookService::SaveRequest save;
                save.bookId = ids[i];
                save.compressed = 1;
                const std::string content(kBookBytes, static_cast<char>('a' + i));
                save.content = content;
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
        ReportSaves(
            state, latencies,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_PlatformConcurrentSaves)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// An author logged in to the shared platform over the wire.
struct WireAuthor {
    MainHeader header;
    std::int64_t bookId = 0;
};

// Makes the account on the editors' side, logs it in by password and makes
// it a book. False when any step fails.
bool MakeWireAuthor(testkit::PlatformFixture& platform, const std::string& account,
                    WireAuthor& author) {
    const std::string password = "bench-password";
    const auto made =
        platform.AdminPost("/admin/account", {{"account", account}, {"password", password}});
    if (made.status != 200 && made.status != 409) {
        return false;
    }
    const std::string device = core::Md5Hex("bench-device");
    C2L_Req_LoginPC login;
    login.deviceCode = device;
    login.imei = "bench";
    login.account = account;
    if (!protocol::EncryptPassword(password, platform.PublicPem(), login.password)) {
        return false;
    }
    login.signature = protocol::LoginSignature(login);
    std::unique_ptr<network::Packet> reply;
    const char* host = platform.Host().c_str();
    if (network::TCPConn::Exchange(login, host, platform.GetPorts().login, 10000, reply) != 0) {
        return false;
    }
    const auto* session = dynamic_cast<const L2C_Resp_LoginPC*>(reply.get());
    if (session == nullptr || session->code != 10000) {
        return false;
    }
    author.header.account = account;
    author.header.token = session->token;
    author.header.signature =
        protocol::MainRequestSignature(account, session->token, device, "bench");
    C2M_Req_Author_NewBook book;
    book.header = author.header;
    book.name = "bench";
    if (network::TCPConn::Exchange(book, host, platform.GetPorts().main, 10000, reply) != 0) {
        return false;
    }
    const auto* newBook = dynamic_cast<const M2C_Resp_Author_NewBook*>(reply.get());
    if (newBook == nullptr || newBook->code != 20003) {
        return false;
    }
    author.bookId = newBook->book.bookId;
    return true;
}

// Many small binary requests, each on its own connection as the editor sends
// them: the unread message count.
void BM_PlatformSmallWireRequests(benchmark::State& state) {
    auto& platform = SharedPlatform();
    protocol::CatalogueRegistered();
    WireAuthor author;
    if (!MakeWireAuthor(platform, "+8613600099999", author)) {
        state.SkipWithError("cannot log in");
        return;
    }
    C2M_Req_Author_ReadAuthorMessagesCount request;
    request.header = author.header;
    std::unique_ptr<network::Packet> reply;
    for (auto _ : state) {
        if (network::TCPConn::Exchange(request, platform.Host().c_str(), platform.GetPorts().main,
                                       10000, reply) != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformSmallWireRequests)->UseRealTime();

// 16 editors, each its own author and book, saving 1 MB contents over the
// wire to the main server for YARNLY_BENCH_SECONDS (default 10) seconds.
void BM_PlatformWireSaves(benchmark::State& state) {
    auto& platform = SharedPlatform();
    protocol::CatalogueRegistered();
    const int seconds = BenchSeconds();
    std::vector<WireAuthor> authors(kClients);
    for (int i = 0; i < kClients; ++i) {
        if (!MakeWireAuthor(platform, "+86136000" + std::to_string(10000 + i), authors[i])) {
            state.SkipWithError("cannot log in");
            return;
        }
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::vector<std::vector<double>> latencies(kClients);
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClients; ++i) {
            threads.emplace_back([&, i] {
                C2M_Req_Author_SaveBook save;
                save.header = authors[i].header;
                save.bookId = authors[i].bookId;
                save.compressed = 1;
                const std::string content(kBookBytes, static_cast<char>('a' + i));
                save.content.Set(content.data(), content.size());
                std::unique_ptr<network::Packet> reply;
                while (!stop.load()) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const int result = network::TCPConn::Exchange(
                        save, platform.Host().c_str(), platform.GetPorts().main, 10000, reply);
                    const auto t1 = std::chrono::steady_clock::now();
                    const auto* saved = dynamic_cast<const M2C_Resp_Author_SaveBook*>(reply.get());
                    if (result != 0 || saved == nullptr || saved->code != 20005) {
                        ++failures;
                        break;
                    }
                    save.version = saved->newVersion;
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
        if (failures.load() != 0) {
            state.SkipWithError("a save failed");
            return;
        }
        ReportSaves(
            state, latencies,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_PlatformWireSaves)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
