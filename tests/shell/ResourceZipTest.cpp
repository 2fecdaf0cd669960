// The resource.zip this build made: it must point the program at the
// configured platform and carry that platform's public key.

#include "book/FileAccess.h"
#include "protocol/PasswordCipher.h"
#include "services/GateConfig.h"
#include "services/IllegalWordList.h"
#include "services/ReviewLimits.h"
#include "support/core/Md5.h"
#include "support/core/ZipFileReader.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Splits host and port at the last colon, for example "h:8080" gives {"h", 8080}. The port is
// parsed with stoi.
network::GateAddress Address(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    return {text.substr(0, colon), std::stoi(text.substr(colon + 1))};
}

TEST(ResourceZip, PointsAtTheConfiguredPlatform) {
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
    services::GateConfig server;
    ASSERT_TRUE(services::ReadGateConfig(archive, services::kServerConfigEntry, server));
    EXPECT_EQ(server.gate, Address(TALELOOM_GATE));
    const std::string backup = TALELOOM_GATE_BACKUP;
    // A backup gate is present only when the build's backup setting is non-empty.
    EXPECT_EQ(server.backup.has_value(), !backup.empty());
    services::GateConfig announcement;
    ASSERT_TRUE(
        services::ReadGateConfig(archive, services::kAnnouncementConfigEntry, announcement));
    EXPECT_EQ(announcement.gate, Address(TALELOOM_ANNOUNCEMENT));
    EXPECT_FALSE(announcement.backup);
}

TEST(ResourceZip, CarriesTheReviewRulesAndTexts) {
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
    core::Buffer bytes;
    ASSERT_TRUE(archive.ExtractFile("review.xml", bytes));
    services::ReviewLimits limits;
    // reviewShort is zeroed first, so the equality at 199 proves the XML set it back to the
    // standard value rather than leaving it unchanged.
    limits.reviewShort = {0, 0};
    ASSERT_TRUE(services::ApplyReviewLimitsXml(bytes.View(), limits));
    EXPECT_EQ(limits, services::ReviewLimits{}) << "the platform's standard limits";
    for (const char* name : {"illegal.txt", "author_illegal.txt"}) {
        ASSERT_TRUE(archive.ExtractFile(name, bytes)) << name;
        const auto words = services::ParseIllegalWordList(bytes.View());
        // Blank entries do not count toward the minimum of three words.
        EXPECT_GE(std::count_if(words.begin(), words.end(),
                                [](const std::string& word) { return !word.empty(); }),
                  3)
            << name;
    }
    ASSERT_TRUE(archive.ExtractFile("license.txt", bytes));
    // rfind from position 0 checks that the text starts with the agreement title.
    EXPECT_EQ(std::string(bytes.View()).rfind("Yarnly互动小说发布许可协议", 0), 0u);
    ASSERT_TRUE(archive.ExtractFile("booktype.txt", bytes));
    EXPECT_NE(std::string(bytes.View()).find("长篇连载"), std::string::npos);
}

TEST(ResourceZip, PasswordsEncipheredWithItsKeyOpenOnThePlatform) {
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
    core::Buffer pem;
    ASSERT_TRUE(archive.ExtractFile(services::kPublicKeyEntry, pem));
    std::string cipher;
    ASSERT_TRUE(protocol::EncryptPassword("密码123", pem.View(), cipher));
    core::Buffer privatePem;
    // Decrypting needs the platform's private key. Without that file, the test stops after
    // encryption.
    if (!book::ReadWholeFile(TALELOOM_PLATFORM_DATA "/private.pem", privatePem)) {
        GTEST_SKIP() << "the key comes from another platform";
    }
    std::string md5;
    ASSERT_TRUE(protocol::DecryptPassword(cipher, privatePem.View(), md5));
    // The platform side recovers the password's MD5 hex, not the password itself.
    EXPECT_EQ(md5, core::Md5Hex("密码123"));
}

} // namespace
