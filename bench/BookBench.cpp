// Book text, local cipher and the whole write of a save, on generated books
// of 1 000, 10 000 and 50 000 items.

#include "bench/BenchRatios.h"
#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include <benchmark/benchmark.h>

namespace {

// Holds one generated book per size, with its XML text and that text parsed by pugixml, so each
// operation and its baseline start from the same content.
struct Fixture {
    std::unique_ptr<book::CBook> book;
    std::string xml;
    pugi::xml_document document; // the same text, already parsed
};

// Built once per size on first request and kept for the whole run. The benchmarks call it before
// their timed loop, so generation is never measured.
Fixture& FixtureFor(int size) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    // fixtures[size] creates an empty slot on first lookup, which the null check then fills.
    auto& slot = fixtures[size];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->book = testkit::GenerateBook(size);
        slot->xml = book::BookToXml(slot->book.get());
        slot->document.load_buffer(slot->xml.data(), slot->xml.size());
    }
    return *slot;
}

// Appends whatever pugixml writes to the caller's string, which must outlive the writer.
class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override {
        m_out.append(static_cast<const char*>(data), size);
    }

private:
    std::string& m_out;
};

// pugixml's own save into a string that is sized once, as ours is.
std::string PugiSave(const pugi::xml_document& document, std::size_t size) {
    std::string text;
    text.reserve(size);
    StringWriter writer(text);
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    return text;
}

const std::string kBareKey = "0123456789abcdef0123456789abcdef";

// Throughput is iterations times the plain XML size for every benchmark, so each pair reports
// bytes per second on the same basis even where the written data is padded.
void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_BookToXml(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // DoNotOptimize keeps the otherwise unused result from being dropped.
        benchmark::DoNotOptimize(book::BookToXml(f.book.get()));
    }
    SetBytes(state, f.xml.size());
}

void BM_PugixmlSave(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PugiSave(f.document, f.xml.size()));
    }
    SetBytes(state, f.xml.size());
}

void BM_BookFromXml(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(book::BookFromXml(f.xml));
    }
    SetBytes(state, f.xml.size());
}

void BM_PugixmlParse(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(f.xml.data(), f.xml.size()));
    }
    SetBytes(state, f.xml.size());
}

void BM_EncryptLocalData(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Copying the text in each iteration gives the cipher fresh input, and the copy is timed
        // too.
        core::Buffer buffer(f.xml.data(), f.xml.size());
        book::EncryptLocalData(buffer);
        benchmark::DoNotOptimize(buffer.Data());
    }
    SetBytes(state, f.xml.size());
}

void BM_BlowfishBare(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    // Rounds up to whole 8-byte Blowfish blocks, e.g. 1 001 bytes to 1 008.
    const std::size_t padded = (f.xml.size() + 7) / 8 * 8;
    for (auto _ : state) {
        core::Buffer buffer;
        buffer.Resize(padded);
        std::memcpy(buffer.Data(), f.xml.data(), f.xml.size());
        // Encrypts in place with the fixed key: this is the bare block cipher that
        // EncryptLocalData is compared with.
        book::BlowfishEcb(kBareKey, buffer.Data(), buffer.Data(), padded, true);
        benchmark::DoNotOptimize(buffer.Data());
    }
    SetBytes(state, f.xml.size());
}

// The whole write of a save: XML text, local cipher, durable file write.
void BM_WholeSave(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    // One temporary directory per run, and every iteration writes the same "save" path in it.
    testkit::TempDir dir;
    for (auto _ : state) {
        const std::string xml = book::BookToXml(f.book.get());
        core::Buffer buffer(xml.data(), xml.size());
        book::EncryptLocalData(buffer);
        book::WriteWholeFile(dir / "save", buffer.Data(), buffer.Length());
    }
    SetBytes(state, f.xml.size());
}

// Its bare cost: pugixml's save of the parsed document, Blowfish with a ready
// key, and the same durable write.
void BM_WholeSaveBaseline(benchmark::State& state) {
    Fixture& f = FixtureFor(static_cast<int>(state.range(0)));
    testkit::TempDir dir;
    for (auto _ : state) {
        std::string xml = PugiSave(f.document, f.xml.size());
        // Pads with zero bytes to whole 8-byte blocks before the in-place cipher.
        xml.resize((xml.size() + 7) / 8 * 8, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(xml.data());
        book::BlowfishEcb(kBareKey, bytes, bytes, xml.size(), true);
        book::WriteWholeFile(dir / "save", xml.data(), xml.size());
    }
    SetBytes(state, f.xml.size());
}

void Sizes(benchmark::internal::Benchmark* b) {
    // All three sizes report in microseconds, which the ratio table relies on, since it divides
    // raw times.
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BookToXml)->Apply(Sizes);
BENCHMARK(BM_PugixmlSave)->Apply(Sizes);
BENCHMARK(BM_BookFromXml)->Apply(Sizes);
BENCHMARK(BM_PugixmlParse)->Apply(Sizes);
BENCHMARK(BM_EncryptLocalData)->Apply(Sizes);
BENCHMARK(BM_BlowfishBare)->Apply(Sizes);
BENCHMARK(BM_WholeSave)->Apply(Sizes);
BENCHMARK(BM_WholeSaveBaseline)->Apply(Sizes);

// Each pair's names must equal the registered benchmark names, since the ratio table matches
// "name/size", e.g. "BM_BookToXml/1000" against "BM_PugixmlSave/1000".
const bool kRatios = bench::AddRatio("BM_BookToXml", "BM_PugixmlSave") &&
                     bench::AddRatio("BM_BookFromXml", "BM_PugixmlParse") &&
                     bench::AddRatio("BM_EncryptLocalData", "BM_BlowfishBare") &&
                     bench::AddRatio("BM_WholeSave", "BM_WholeSaveBaseline");

} // namespace
