// A 10 000-item book saved and fetched again through the book service
// against a started yarnly-local on loopback, with compression and
// encryption on (the platform's usual save configuration). The round trip is
// split into its parts: the encode and the decode are timed on their own
// (the same work the service does), and the transfer is the rest: the key
// and save requests, the fetch and the server's work.

#include "book/BookContentCodec.h"
#include "book/BookXml.h"
#include "services/CAppService.h"
#include "support/core/ZipFileReader.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"
#include "web/CloudFileManager.h"

#include <chrono>

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 10000;

// A services object as the program builds one, pointed at the platform.
struct Services {
    // Members are built in declaration order, so temp and registry exist before files and app take
    // paths under temp and a reference to registry. Moving those fields below files or app would
    // hand them unbuilt objects.
    explicit Services(const testkit::PlatformFixture& platform)
        : files(registry, temp / "data" / "CloudFile"),
          app(registry, files, resources, temp / "data") {
        // The resource zip carries the platform's gate and announcement endpoints and its public
        // key. opened is true only when the zip is written and then opened, and Open is not tried
        // if the write fails.
        opened = servicestest::WriteZip(temp / "resource.zip",
                                        servicestest::PlatformEntries(
                                            {platform.Host(), platform.GetPorts().gate},
                                            {platform.Host(), platform.GetPorts().announcement},
                                            platform.PublicPem())) &&
                 resources.Open((temp / "resource.zip").string());
    }

    testkit::TempDir temp;
    services::ServerRegistry registry;
    core::ZipFileReader resources;
    web::CloudFileManager files;
    services::CAppService app;
    bool opened = false;
};

// One started platform with one book of the demo account, built on first use and shared by every
// run. ready is set last, so any failed step leaves it false and bookId at -1.
struct SavedBook {
    testkit::PlatformFixture platform;
    std::unique_ptr<Services> harness;
    std::string xml;
    std::int64_t bookId = -1;
    bool ready = false;

    SavedBook() {
        if (!platform.Start()) {
            return;
        }
        platform.AdminPost("/admin/config", {{"name", "save_book_cfg"},
                                             {"content", R"({"compress":true,"encrypt":true,)"
                                                         R"("policy":1})"}});
        // Built only after Start, because Services reads the host, the ports and the public key
        // from the started platform.
        harness = std::make_unique<Services>(platform);
        services::CAppService& app = harness->app;
        if (!harness->opened || !app.StartServices("1.0.0.118", "v_ovad", 100118) ||
            !harness->registry.RefreshAll() ||
            !app.Login(platform.DemoAccount(), platform.DemoPassword(), false) ||
            !app.RequestMyBookNew(1, "基准", "", "", "", "")) {
            return;
        }
        // The last entry of the book list is taken as the book just made.
        bookId = app.BookList().back().bookId;
        xml = book::BookToXml(testkit::GenerateBook(kItems, 3).get());
        ready = true;
    }
};

// The function-local static makes the setup run once, on the first call, and keeps the platform up
// for every later run.
SavedBook& Shared() {
    static SavedBook book;
    return book;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_BookSaveAndGet10k(benchmark::State& state) {
    SavedBook& shared = Shared();
    if (!shared.ready) {
        state.SkipWithError("no platform");
        return;
    }
    services::CAppService& app = shared.harness->app;
    using Clock = std::chrono::steady_clock;
    // Summed over all iterations and divided by the iteration count at the end.
    Clock::duration encode{};
    Clock::duration decode{};
    Clock::duration whole{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string fetched;
        // Any failed request, or a fetched text of another length, ends the benchmark with an
        // error.
        if (!app.RequestMyBookSave(shared.bookId, shared.xml, 10000) ||
            !app.RequestMyBookGet(shared.bookId, fetched) || fetched.size() != shared.xml.size()) {
            state.SkipWithError("round trip failed");
            return;
        }
        // Only the save and the fetch are in whole; the codec work below is timed apart.
        whole += Clock::now() - start;

        // The codec's share, with the key the book now has.
        state.PauseTiming();
        // The key fetch runs with the benchmark's timer paused and outside the manual clocks, so
        // it is in no counter.
        const auto record = app.FindBookInfo(shared.bookId);
        std::string key;
        app.RequestGetCryptoKey(record->cryptoId, key, 10000);
        const book::BookContentCodec::KeyParts parts{shared.bookId, record->cryptoId, key,
                                                     record->authorAccount};
        // Encode and decode are timed with their own clock while the benchmark's timer is paused,
        // so they add nothing to the reported time.
        const Clock::time_point encodeStart = Clock::now();
        book::BookContentCodec::Encoded encoded =
            book::BookContentCodec::Encode(shared.xml, true, parts);
        encode += Clock::now() - encodeStart;
        std::string text;
        const Clock::time_point decodeStart = Clock::now();
        book::BookContentCodec::Decode(std::move(encoded.content), 1, 1, record->cryptoId, parts,
                                       text);
        decode += Clock::now() - decodeStart;
        benchmark::DoNotOptimize(text);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["encode_ms"] = Milliseconds(encode) / n;
    state.counters["decode_ms"] = Milliseconds(decode) / n;
    // Transfer is the rest of the round trip. For example, with whole 120 ms, encode 15 ms and
    // decode 10 ms over one iteration, transfer_ms is 95.
    state.counters["transfer_ms"] = (Milliseconds(whole) - Milliseconds(encode + decode)) / n;
    state.counters["xml_MB"] = static_cast<double>(shared.xml.size()) / (1024.0 * 1024.0);
}
// Wall-clock time, since the round trip waits on the loopback server rather than on this thread's
// CPU.
BENCHMARK(BM_BookSaveAndGet10k)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
