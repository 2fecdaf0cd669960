/*
 * Tests that EnsureDeviceIdentity keeps an enciphered di.info only when its hdid, cpuid and os
 * match this machine's values from core::Helper, and otherwise writes this machine's identity over
 * it. When the file cannot be written, it returns false but the getters still give this machine's
 * values. The helpers build the expected document with the same declaration, attribute order and
 * escaping as the written one, so the deciphered file can be compared byte for byte.
 */
#include "services/DeviceIdentity.h"

#include "support/core/Helper.h"
#include "tests/common/TempDir.h"
#include "tests/services/StateFileTesting.h"

#include <gtest/gtest.h>

using services::DeviceIdentity;
using statetest::DecipheredText;
using statetest::WriteEnciphered;
using testkit::TempDir;

namespace {

// The getter's bool result is ignored, so the expected value is whatever the getter left in the
// string. The identity under test is read from the same getters.
std::string Machine(bool (*getter)(std::string&)) {
    std::string text;
    getter(text);
    return text;
}

// The XML-escaped form of a value, for comparing written documents.
std::string Escaped(const std::string& text) {
    // Only &, < and " are replaced, so a&"b gives a&amp;&quot;b. Any other escaping in the written
    // file would break the byte-for-byte comparisons.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The attributes follow a fixed order (dn, imei, hdid, cpuid, os) and end in " />" plus a newline.
// Expected and written documents must agree exactly.
std::string DiDocument(const std::string& dn, const std::string& imei, const std::string& hdid,
                       const std::string& cpuid, const std::string& os) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<di dn=\"" + Escaped(dn) +
           "\" imei=\"" + Escaped(imei) + "\" hdid=\"" + Escaped(hdid) + "\" cpuid=\"" +
           Escaped(cpuid) + "\" os=\"" + Escaped(os) + "\" />\n";
}

std::string ThisMachine() {
    return DiDocument(Machine(core::Helper::GetDeviceName), Machine(core::Helper::GetIMEI),
                      Machine(core::Helper::GetHDID), Machine(core::Helper::GetCPUID),
                      Machine(core::Helper::GetOSVerstion));
}

} // namespace

TEST(DeviceIdentity, AnythingButThisMachinesIdentityIsReplaced) {
    const std::string hdid = Machine(core::Helper::GetHDID);
    const std::string cpuid = Machine(core::Helper::GetCPUID);
    const std::string os = Machine(core::Helper::GetOSVerstion);
    // Each mismatch case changes exactly one of hdid, cpuid or os. "pc" and "i" also differ from
    // this machine, but only the check at the end shows they are replaced.
    const struct {
        const char* what;
        std::string content; // written enciphered unless `raw`
        bool raw;
    } cases[] = {
        {"missing", "", true},
        {"another machine's disk", DiDocument("pc", "i", "other-disk", cpuid, os), false},
        {"another processor", DiDocument("pc", "i", hdid, "other-cpu", os), false},
        {"an upgraded system", DiDocument("pc", "i", hdid, cpuid, os + " (older)"), false},
        {"not enciphered", DiDocument("pc", "i", hdid, cpuid, os), true},
        {"no di element", "<device dn=\"pc\"/>", false},
        {"noise", std::string("\x13\x37\x00\xff\x42\x42\x42\x42", 8), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The "missing" case writes no file. Other raw cases write their bytes unenciphered, and
        // the rest go through WriteEnciphered.
        if (c.raw && !c.content.empty()) {
            testkit::WriteText(dir / "di.info", c.content);
        } else if (!c.raw) {
            ASSERT_TRUE(WriteEnciphered(dir / "di.info", c.content));
        }
        DeviceIdentity identity(dir / "di.info");
        EXPECT_TRUE(identity.EnsureDeviceIdentity());
        EXPECT_EQ(identity.GetHdid(), hdid);
        EXPECT_EQ(identity.GetCpuId(), cpuid);
        EXPECT_EQ(identity.GetOs(), os);
        EXPECT_EQ(identity.GetDeviceName(), Machine(core::Helper::GetDeviceName));
        EXPECT_EQ(identity.GetImei(), Machine(core::Helper::GetIMEI));
        // After a replacement, the file deciphers to this machine's own document, not one carrying
        // "pc" or "i".
        EXPECT_EQ(DecipheredText(dir / "di.info"), ThisMachine());
    }
}

// With hdid, cpuid and os matching, the stored name and imei are kept even though they differ from
// this machine's. The device code is derived from the stored name.
TEST(DeviceIdentity, ThisMachinesStoredIdentityIsKeptAsItIs) {
    TempDir dir;
    const std::string stored =
        DiDocument("abc", "stored-imei", Machine(core::Helper::GetHDID),
                   Machine(core::Helper::GetCPUID), Machine(core::Helper::GetOSVerstion));
    ASSERT_TRUE(WriteEnciphered(dir / "di.info", stored));
    // The raw enciphered bytes are captured so the last check can prove the file was left
    // untouched.
    const std::string bytes = testkit::ReadText(dir / "di.info");

    DeviceIdentity identity(dir / "di.info");
    EXPECT_TRUE(identity.EnsureDeviceIdentity());
    EXPECT_EQ(identity.GetDeviceName(), "abc");
    EXPECT_EQ(identity.GetImei(), "stored-imei");
    EXPECT_EQ(identity.GetDeviceCode(), "900150983cd24fb0d6963f7d28e17f72"); // MD5 of "abc"
    EXPECT_EQ(testkit::ReadText(dir / "di.info"), bytes) << "not rewritten";
}

TEST(DeviceIdentity, UnwritableFileStillGivesAnIdentityForThisRun) {
    TempDir dir;
    // A regular file stands where the folder should be, so the di.info path below it cannot be
    // created.
    testkit::WriteText(dir / "file", "not a folder");
    DeviceIdentity identity(dir / "file" / "di.info");
    EXPECT_FALSE(identity.EnsureDeviceIdentity());
    EXPECT_EQ(identity.GetHdid(), Machine(core::Helper::GetHDID));
    EXPECT_EQ(identity.GetDeviceName(), Machine(core::Helper::GetDeviceName));
}
