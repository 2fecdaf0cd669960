/*
 * Tests the rules behind upgrading: version strings compared part by part as numbers, byte counts
 * formatted for display, and whether an offered upgrade applies to the running version inside its
 * from/to window. It also tests the platform test server's signing of published packages. The
 * signature tests publish through the admin endpoint and fetch the package and its "_1" signature
 * from the file port. They then check the pair against the platform's public key. The last test
 * also reads the web port's upgrade reply and checks that malformed signatures are rejected.
 */
#include "shell/UpgradeRules.h"

#include "protocol/PackageSignature.h"
#include "support/core/Md5.h"
#include "tests/common/PlatformTest.h"

#include <rapidjson/document.h>
#include <string>

#include <gtest/gtest.h>

namespace {

using shell::CompareVersions;
using shell::FormatSize;

TEST(CompareVersions, ComparesPartsAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        bool ok;
        int result;
    } cases[] = {
        {"1.0.0.118", "1.0.0.12", true, 1}, // 118 > 12, not text order
        {"1.0.0.118", "1.0.0.118", true, 0},
        {"1.0.0.118", "1.0.0.120", true, -1},
        {"1.0.0.118", "1.0.1", true, -1},
        {"1.0", "1.0.0.0", true, 0}, // a missing part counts as 0
        {"1..2", "1.0.2", true, 0},  // an empty part too
        {"2", "10", true, -1},
        {"007", "7", true, 0},
        {"1.0.1-beta", "1.0.0", false, 0},  // a hyphen fails the comparison
        {"1.0.0.118", "1.0.0.a", false, 0}, // so does a letter
        {"", "1.0", false, 0},
        {"1.0", "", false, 0},
        {" 1.0", "1.0", false, 0},
        {"99999999999999999999999.1", "1.1", true, 1}, // saturates, still above
    };
    for (const auto& c : cases) {
        // 42 is a sentinel. The result is only compared when the call succeeds, so whatever a
        // failed call leaves there is not asserted.
        int result = 42;
        EXPECT_EQ(CompareVersions(c.a, c.b, result), c.ok) << c.a << " vs " << c.b;
        if (c.ok) {
            EXPECT_EQ(result, c.result) << c.a << " vs " << c.b;
        }
    }
}

TEST(CompareVersions, OnlyTheFirst63CharactersCount) {
    // "1." followed by 61 zeros is exactly 63 characters, and it equals "1" because an all-zero
    // part counts as 0.
    const std::string sixtyThree = "1." + std::string(61, '0');
    ASSERT_EQ(sixtyThree.size(), 63u);
    int result = 42;
    // What follows the cut does not count, not even a letter.
    EXPECT_TRUE(CompareVersions(sixtyThree + "x", "1", result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(CompareVersions(sixtyThree + "5", "1", result));
    EXPECT_EQ(result, 0);
    // One character shorter, the letter falls at position 63, inside the cut, and the comparison
    // fails.
    EXPECT_FALSE(CompareVersions(sixtyThree.substr(0, 62) + "x", "1", result));
}

// 1048575 bytes is 1023.999 KB and rounds to "1024.00KB". The unit switches to MB only at exactly
// 1048576.
TEST(FormatSize, BytesBelowAKilobyteElseTwoDecimals) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1024.00KB"},
        {1048576, "1.00MB"},
        {5 * 1048576 + 524288, "5.50MB"},
        {1073741824, "1.00GB"},
        {1099511627776, "1.00TB"},
        {3 * 1099511627776, "3.00TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
    }
}

TEST(UpgradeApplies, NewerVersionInsideTheWindow) {
    const struct {
        const char* version;
        const char* from;
        const char* to;
        bool applies;
    } cases[] = {
        {"1.0.0.120", "1.0.0.0", "1.0.0.200", true},
        {"1.0.0.118", "1.0.0.0", "1.0.0.200", false},   // not newer
        {"1.0.0.100", "", "", false},                   // older
        {"1.0.1-beta", "", "", false},                  // does not compare
        {"1.0.0.120", "1.0.0.119", "1.0.0.200", false}, // own version below "fromver"
        {"1.0.0.120", "1.0.0.118", "1.0.0.118", true},  // both bounds inclusive
        {"1.0.0.120", "1.0.0.0", "1.0.0.117", false},   // own version above "tover"
        {"1.0.0.120", "", "", true}, // bounds that do not compare hold nothing back
        {"1.0.0.120", "any", "any", true},
    };
    for (const auto& c : cases) {
        services::UpgradeInfo info;
        info.version = c.version;
        info.fromVersion = c.from;
        info.toVersion = c.to;
        EXPECT_EQ(shell::UpgradeApplies(shell::kOwnVersion, info), c.applies)
            << c.version << " [" << c.from << ", " << c.to << "]";
    }
}

// ---------------------------------------------------------------- signatures

class PackageSignatureTest : public testkit::PlatformTest {};

TEST_F(PackageSignatureTest, PublishedPackageIsSignedWithThePlatformsKey) {
    const std::string package = "#!/bin/sh\necho upgraded\n";
    const auto published = P().AdminPost(
        "/admin/upgrade", {{"package", package}, {"version", "1.0.0.130"}, {"changelog", "修复"}});
    ASSERT_EQ(published.status, 200) << published.body;
    rapidjson::Document reply;
    reply.Parse(published.body.c_str());
    // The package is stored under fid, and its signature is served under fid followed by "_1", as
    // the next checks show.
    const std::string fid = reply["fid"].GetString();
    EXPECT_EQ(std::string(reply["signature"].GetString()), fid + "_1");
    EXPECT_EQ(std::string(reply["md5"].GetString()), core::Md5Hex(package));

    const auto served = P().Get(P().GetPorts().file, "/" + fid);
    const auto signature = P().Get(P().GetPorts().file, "/" + fid + "_1");
    ASSERT_EQ(served.status, 200);
    ASSERT_EQ(signature.status, 200);
    EXPECT_EQ(served.body, package);
    const std::string pem = P().PublicPem();
    EXPECT_TRUE(protocol::VerifyPackageSignature(served.body, signature.body, pem));

    // Any change to the package, the signature or the key fails the check.
    EXPECT_FALSE(protocol::VerifyPackageSignature(served.body + " ", signature.body, pem));
    std::string flipped = signature.body;
    // Flipping the lowest bit of the middle byte is enough to make verification fail.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    EXPECT_FALSE(protocol::VerifyPackageSignature(served.body, flipped, pem));
    EXPECT_FALSE(protocol::VerifyPackageSignature(served.body, "", pem));
    EXPECT_FALSE(protocol::VerifyPackageSignature(served.body, signature.body, ""));
    // A PEM that stops after its opening marker is rejected like an empty key.
    EXPECT_FALSE(protocol::VerifyPackageSignature(served.body, signature.body, "-----BEGIN"));
}

// A signature given as hex is stored as raw bytes, so "00ff10" becomes the three bytes 0x00, 0xff
// and 0x10. The leading NUL is why the expected string is built with an explicit length.
TEST_F(PackageSignatureTest, EditorsMayBringTheirOwnSignature) {
    const auto published =
        P().AdminPost("/admin/upgrade",
                      {{"package", "payload"}, {"version", "1.0.0.131"}, {"signature", "00ff10"}});
    ASSERT_EQ(published.status, 200) << published.body;
    rapidjson::Document reply;
    reply.Parse(published.body.c_str());
    const auto signature =
        P().Get(P().GetPorts().file, "/" + std::string(reply["fid"].GetString()) + "_1");
    EXPECT_EQ(signature.body, std::string("\x00\xff\x10", 3));
    // The upgrade reply follows the newest publication.
    const auto upgrade = P().Get(P().GetPorts().web, "/editer/upgrade");
    rapidjson::Document answer;
    answer.Parse(upgrade.body.c_str());
    EXPECT_EQ(std::string(answer["data"]["version"].GetString()), "1.0.0.131");
    EXPECT_EQ(std::string(answer["data"]["fid"].GetString()), reply["fid"].GetString());

    // A signature that is not hex, such as "zz", makes the publication fail with status 400.
    EXPECT_EQ(
        P().AdminPost("/admin/upgrade", {{"package", "x"}, {"version", "1"}, {"signature", "zz"}})
            .status,
        400);
}

} // namespace
