/*
 * Builds deflated ZIP archives with libzip in a temporary folder and checks that ZipFileReader
 * extracts each entry by name, including a nested path and an empty file. Unknown entries,
 * non-archives and missing files must fail without touching the output buffer.
 */
#include "support/core/ZipFileReader.h"

#include "tests/common/TempDir.h"

#include <zip.h>

#include <gtest/gtest.h>

using core::Buffer;
using core::ZipFileReader;

namespace {

// Writes a ZIP archive with the given entries (name, content), deflated.
void MakeZip(const std::filesystem::path& path,
             const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces any earlier archive at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        // The final 0 tells libzip not to free the buffer; the content stays owned by the caller's
        // vector, which outlives zip_close, where libzip reads it.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace

TEST(ZipFileReader, ExtractsEntries) {
    testkit::TempDir dir;
    const std::string big(300000, 'r');
    MakeZip(dir / "resource.zip",
            {{"server.xml", "<servers/>"}, {"images/startup.jpg", big}, {"empty.txt", ""}});
    ZipFileReader reader;
    ASSERT_TRUE(reader.Open((dir / "resource.zip").string()));
    const std::pair<const char*, std::string> cases[] = {
        {"server.xml", "<servers/>"}, {"images/startup.jpg", big}, {"empty.txt", ""}};
    for (const auto& [name, content] : cases) {
        Buffer out;
        ASSERT_TRUE(reader.ExtractFile(name, out)) << name;
        EXPECT_EQ(out.View(), content) << name;
    }
    Buffer out("keep", 4);
    EXPECT_FALSE(reader.ExtractFile("missing.txt", out));
    EXPECT_EQ(out.View(), "keep");
}

TEST(ZipFileReader, RefusesWhatIsNotAnArchive) {
    testkit::TempDir dir;
    testkit::WriteText(dir / "fake.zip", "PK but not really a zip archive");
    ZipFileReader reader;
    EXPECT_FALSE(reader.Open((dir / "fake.zip").string()));
    EXPECT_FALSE(reader.Open((dir / "missing.zip").string()));
    // A failed Open leaves the reader closed, so the extract that follows fails too.
    EXPECT_FALSE(reader.IsOpen());
    Buffer out;
    EXPECT_FALSE(reader.ExtractFile("server.xml", out));
}
