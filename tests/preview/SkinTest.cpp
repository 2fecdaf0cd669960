// Skins of the phone preview: style.txt, the archive with its fallback
// entries, and a book's own skin fetched from a real yarnly-local.

#include "fuzz/PreviewFuzzEntries.h"
#include "platform/ZipWriter.h"
#include "preview/PreviewStyle.h"
#include "preview/SkinArchive.h"
#include "preview/SkinLoader.h"
#include "services/ServerRegistry.h"
#include "support/core/ZipFileReader.h"
#include "support/ui/ImageSource.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"
#include "web/CloudFileManager.h"
#include "web/StyleCatalogue.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using preview::PreviewStyle;
using preview::ReadPreviewStyles;
using preview::SkinArchive;
using preview::SkinLoader;

// ---------------------------------------------------------------- style.txt

TEST(PreviewStyleText, MembersPresentReplaceTheDefaults) {
    // Each case pairs a JSON input with the text and button styles expected after reading. A
    // default-constructed PreviewStyle stands for "all defaults".
    struct Case {
        const char* json;
        PreviewStyle text;
        PreviewStyle button;
    };
    // Only fontcolor differs from the defaults.
    PreviewStyle red;
    red.fontcolor = "#FF0000";
    // stretch plus the four margins; every other member stays default.
    PreviewStyle ninePatch;
    ninePatch.stretch = 1;
    ninePatch.top = 10;
    ninePatch.left = 20;
    ninePatch.bottom = 30;
    ninePatch.right = 40;
    PreviewStyle kai;
    kai.font = "楷体";
    kai.fontsize = 18;
    const Case cases[] = {
        {R"({"text":{},"button":{}})", {}, {}},
        {R"({"text":{"fontcolor":"#FF0000"},"button":{"font":"楷体","fontsize":18}})", red, kai},
        {R"({"text":{"stretch":1,"top":10,"left":20,"bottom":30,"right":40},"button":{}})",
         ninePatch,
         {}},
        // Members of another type keep their value.
        {R"({"text":{"fontsize":"18","stretch":true,"top":1.5,"font":7},"button":{"fontcolor":1}})",
         {},
         {}},
        {R"({"text":{"top":99999999999},"button":{},"extra":[1,2]})", {}, {}},
    };
    // Both styles start with font "before", yet each case expects the default font. A successful
    // read must therefore reset members absent from the file to their defaults, not keep earlier
    // values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        PreviewStyle text;
        PreviewStyle button;
        text.font = "before";
        button.font = "before";
        // The fourth case has members of the wrong JSON type, and they end up at their defaults.
        // The fifth has a top value too large for an int and an unknown extra member, and still
        // reads.
        ASSERT_TRUE(ReadPreviewStyles(c.json, text, button));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(button, c.button);
    }
}

// Covers input that is not a JSON object, lacks either the text or the button object, or gives one
// of them the wrong type.
TEST(PreviewStyleText, UnusableFilesChangeNothing) {
    for (const char* json :
         {"", "{", "[]", "null", R"({"text":{}})", R"({"button":{}})", R"({"text":[],"button":{}})",
          R"({"text":{},"button":"x"})", "\xff\xfe{}"}) {
        SCOPED_TRACE(json);
        PreviewStyle text;
        PreviewStyle button;
        text.font = "kept";
        button.fontcolor = "#010203";
        // Unlike a successful read, a failed read leaves both styles exactly as they were.
        EXPECT_FALSE(ReadPreviewStyles(json, text, button));
        EXPECT_EQ(text.font, "kept");
        EXPECT_EQ(button.fontcolor, "#010203");
    }
}

// Only six hex digits, with an optional single '#', give a colour with alpha forced to FF. Three
// digits, eight digits, a non-hex digit, a doubled '#', a name or empty text all give opaque
// black.
TEST(PreviewStyleText, FontColourIsRgbOrBlack) {
    struct Case {
        const char* text;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {"#FF0000", 0xFFFF0000u}, {"ff0000", 0xFFFF0000u},  {"#323232", 0xFF323232u},
        {"#abcdef", 0xFFABCDEFu}, {"red", 0xFF000000u},     {"#FFF", 0xFF000000u},
        {"", 0xFF000000u},        {"#GG0000", 0xFF000000u}, {"#FF000000", 0xFF000000u},
        {"##FF000", 0xFF000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview::ParseFontColor(c.text), c.argb) << c.text;
    }
}

// ---------------------------------------------------------------- archives

// A resource archive as the program has one: a real ZIP file.
class ZipSource final : public ui::ImageSource {
public:
    // opened records whether the real ZIP opened, so the test can assert it before using the
    // source.
    explicit ZipSource(const std::string& path) { opened = zip.Open(path); }
    bool ImageBytes(const char* name, core::Buffer& out) const override {
        return zip.ExtractFile(name, out);
    }
    bool opened = false;
    // mutable because ImageBytes is const while extraction needs a non-const reader.
    mutable core::ZipFileReader zip;
};

class SkinArchiveTest : public ::testing::Test {
protected:
    // Finishes the writer, writes its bytes into the temp directory and returns the path. Empty
    // output from Finish counts as a failure.
    std::string WriteZip(const std::string& name, const platform::ZipWriter& writer) {
        const std::string bytes = writer.Finish();
        EXPECT_FALSE(bytes.empty());
        testkit::WriteText(temp / name, bytes);
        return (temp / name).string();
    }
    testkit::TempDir temp;
};

TEST_F(SkinArchiveTest, MissingEntriesComeFromTheResourceArchive) {
    platform::ZipWriter resources;
    // The fallback entries sit under images/preview/default/ in the resource archive.
    resources.Add("images/preview/default/style.txt",
                  R"({"text":{"fontcolor":"#111111"},"button":{}})");
    resources.Add("images/preview/default/bg.jpg", "fallback bg");
    resources.Add("images/preview/default/btn_nor@3x.png", "fallback button");
    ZipSource source(WriteZip("resource.zip", resources));
    ASSERT_TRUE(source.opened);

    platform::ZipWriter skin;
    // The skin holds only bg.jpg, so every other name must come from the fallback.
    skin.Add("bg.jpg", "own bg");
    const std::string path = WriteZip("skin.zip", skin);

    SkinArchive archive(&source);
    ASSERT_TRUE(archive.Open(path));
    EXPECT_EQ(archive.Path(), path);
    core::Buffer out;
    // The skin's own entry wins over the fallback's.
    ASSERT_TRUE(archive.Entry("bg.jpg", out));
    EXPECT_EQ(out.View(), "own bg");
    ASSERT_TRUE(archive.Entry("btn_nor@3x.png", out));
    EXPECT_EQ(out.View(), "fallback button");
    // An entry present in neither archive is not found.
    EXPECT_FALSE(archive.Entry("qianjing@2x.png", out));
    // No style.txt of its own: the fallback's.
    PreviewStyle text;
    PreviewStyle button;
    // With no style.txt in the skin, the fallback's style.txt is read.
    ASSERT_TRUE(archive.ReadStyles(text, button));
    EXPECT_EQ(text.fontcolor, "#111111");
}

TEST_F(SkinArchiveTest, ABrokenStyleOfTheSkinKeepsTheStylesAsTheyAre) {
    platform::ZipWriter resources;
    resources.Add("images/preview/default/style.txt",
                  R"({"text":{"fontcolor":"#111111"},"button":{}})");
    ZipSource source(WriteZip("resource.zip", resources));
    platform::ZipWriter skin;
    // The skin's style.txt is cut short, so it is not valid JSON.
    skin.Add("style.txt", R"({"text":{"fontcolor":"#222222"})"); // cut short
    SkinArchive archive(&source);
    ASSERT_TRUE(archive.Open(WriteZip("skin.zip", skin)));
    PreviewStyle text;
    text.fontcolor = "#333333";
    PreviewStyle button;
    // A broken skin style does not fall back to the resource style. text keeps #333333, neither
    // #111111 nor #222222.
    EXPECT_FALSE(archive.ReadStyles(text, button));
    EXPECT_EQ(text.fontcolor, "#333333");
}

TEST_F(SkinArchiveTest, DamagedOrMissingArchivesAreNotOpen) {
    // The file has only a local-header signature and no archive behind it.
    testkit::WriteText(temp / "not-a-zip.zip", "PK\x03\x04 but nothing after it");
    std::string truncated = [] {
        platform::ZipWriter skin;
        skin.Add("style.txt", std::string(5000, 'x'));
        return skin.Finish();
    }();
    // Halving the archive drops its end, where the ZIP format keeps the central directory.
    truncated.resize(truncated.size() / 2);
    testkit::WriteText(temp / "truncated.zip", truncated);
    // One archive object is reused, so each failed Open must also leave it closed.
    SkinArchive archive;
    for (const char* name : {"not-a-zip.zip", "truncated.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(archive.Open((temp / name).string()));
        EXPECT_FALSE(archive.IsOpen());
        core::Buffer out;
        EXPECT_FALSE(archive.Entry("style.txt", out));
    }
}

TEST_F(SkinArchiveTest, OversizedEntriesAreRefused) {
    platform::ZipWriter skin;
    // style.txt is valid JSON padded with over 70 KiB of spaces.
    skin.Add("style.txt", "{\"text\":{},\"button\":{}}" + std::string(70 * 1024, ' '));
    skin.Add("bg.jpg", std::string(SkinArchive::kMaxEntryBytes + 1, 'z'));
    skin.Add("wenzibg@2x.png", std::string(1024, 'z'));
    SkinArchive archive;
    ASSERT_TRUE(archive.Open(WriteZip("big.zip", skin)));
    core::Buffer out;
    // Size limits are checked per entry: the 1024-byte entry still extracts from the same archive.
    EXPECT_FALSE(archive.Entry("style.txt", out));
    EXPECT_FALSE(archive.Entry("bg.jpg", out));
    EXPECT_TRUE(archive.Entry("wenzibg@2x.png", out));
}

// Every saved fuzz input keeps passing the fuzz target's checks.
TEST(PreviewSkinFuzz, SavedInputsStayHarmless) {
    // Each file in the preview regression directory is fed to the fuzz target. Failures surface
    // through that target's own checks.
    const std::filesystem::path root =
        std::filesystem::path(TALELOOM_FUZZ_REGRESSIONS_DIR) / "preview";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().string());
        fuzz::FuzzPreviewSkin(data.data(), data.size());
        ++count;
    }
    // An emptied or wrongly located directory fails this count.
    EXPECT_GE(count, 6);
}

// ---------------------------------------------------------------- yarnly-local

class SkinDownload : public testkit::PlatformTest {
protected:
    void SetUp() override {
        registry.SetGates({{"127.0.0.1", P().GetPorts().gate}});
        ASSERT_TRUE(registry.RefreshAll());
        ASSERT_TRUE(styles.RefreshStyles());
        // The tests below take the catalogue's first and last styles, so it must not be empty.
        ASSERT_FALSE(styles.GetStyles().empty());
        files.StartDownloads();
    }

    // Polls the loader until the outcome is no longer Waiting. The given step is checked first, so
    // a step that is already Ready or UseDefault returns without any poll.
    SkinLoader::Step WaitForSkin(SkinLoader& loader, SkinLoader::Step step) {
        servicestest::WaitUntil([&] {
            if (step.outcome != SkinLoader::Outcome::Waiting) {
                return true;
            }
            step = loader.Poll();
            return false;
        });
        return step;
    }

    testkit::TempDir temp;
    services::ServerRegistry registry;
    web::StyleCatalogue styles{registry};
    web::CloudFileManager files{registry, temp / "CloudFile"};
};

TEST_F(SkinDownload, EveryPlatformStyleHasASkinThatOpens) {
    SkinLoader loader(styles, files);
    for (const web::StyleInfo& style : styles.GetStyles()) {
        SCOPED_TRACE(style.name);
        // The cache directory starts empty, so the first request for each style has to wait for a
        // download.
        const SkinLoader::Step first = loader.Request(style.name);
        EXPECT_EQ(first.outcome, SkinLoader::Outcome::Waiting);
        const SkinLoader::Step step = WaitForSkin(loader, first);
        ASSERT_EQ(step.outcome, SkinLoader::Outcome::Ready);
        SkinArchive archive;
        ASSERT_TRUE(archive.Open(step.path));
        PreviewStyle text;
        PreviewStyle button;
        EXPECT_TRUE(archive.ReadStyles(text, button));
        core::Buffer out;
        EXPECT_TRUE(archive.Entry("bg.jpg", out));
        // Once cached, it is at hand at once.
        EXPECT_EQ(loader.Request(style.name).outcome, SkinLoader::Outcome::Ready);
    }
}

TEST_F(SkinDownload, UnknownStyleOrFailedDownloadGivesTheDefault) {
    SkinLoader loader(styles, files);
    // An empty or unknown style name gives UseDefault straight away and starts no wait.
    EXPECT_EQ(loader.Request("").outcome, SkinLoader::Outcome::UseDefault);
    EXPECT_EQ(loader.Request("没有这个模板").outcome, SkinLoader::Outcome::UseDefault);
    EXPECT_FALSE(loader.IsWaiting());

    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"result_code", "404"}}).status,
              200);
    const std::string name = styles.GetStyles().front().name;
    const SkinLoader::Step step = WaitForSkin(loader, loader.Request(name));
    // A failed download ends in UseDefault and clears the waiting state.
    EXPECT_EQ(step.outcome, SkinLoader::Outcome::UseDefault);
    EXPECT_FALSE(loader.IsWaiting());
}

TEST_F(SkinDownload, SlowFileServerIsWaitedFor) {
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"delay_ms", "600"}}).status,
              200);
    SkinLoader loader(styles, files);
    const std::string name = styles.GetStyles().back().name;
    SkinLoader::Step step = loader.Request(name);
    ASSERT_EQ(step.outcome, SkinLoader::Outcome::Waiting);
    // With the file server delayed 600 ms, an immediate poll is still Waiting.
    EXPECT_EQ(loader.Poll().outcome, SkinLoader::Outcome::Waiting);
    step = WaitForSkin(loader, step);
    EXPECT_EQ(step.outcome, SkinLoader::Outcome::Ready);
}

} // namespace
