// Frame decoding: every malformed frame gives its error code, never a crash
// and never an allocation the bytes received do not justify.

#include "support/network/Frame.h"

#include "fuzz/FuzzEntries.h"
#include "protocol/Catalogue.h"
#include "support/network/ErrorCodes.h"
#include "support/network/FrameReader.h"
#include "tests/protocol/WireBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

using testkit::WireBytes;

namespace {

// Each int is cut to its low 8 bits, so byte sequences can be written as plain numbers.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// a is taken by value, so the caller's vector is left unchanged.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A valid frame of L2C_Resp_Register.
std::vector<std::uint8_t> RegisterFrame() {
    // A frame is a 4-byte big-endian length, which counts the 2-byte id and the fields, followed
    // by the id. The fields here are a code and two texts of 2 length bytes plus 3, so the length
    // is 14 and the frame is 18 bytes.
    return WireBytes().U16(10100).Str("acc").Str("tok").Frame(0x1003);
}

} // namespace

class Frame : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(protocol::CatalogueRegistered()); }
};

TEST_F(Frame, MalformedFramesGiveTheirCode) {
    std::vector<std::uint8_t> truncatedBody = RegisterFrame();
    // With the last byte dropped the announced length is never met, which decodes as
    // kConnectionClosed, the same as a short header.
    truncatedBody.pop_back();
    std::vector<std::uint8_t> longer = RegisterFrame();
    longer.push_back(0); // inside the frame: announce one byte more
    // Byte 3 is the length's low byte. RegisterFrame's length of 14 becomes 15, so the appended
    // zero lies inside the frame.
    longer[3] = static_cast<std::uint8_t>(longer[3] + 1);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
    };
    // The length counts the id, so 0 and 1 cannot hold it. 0x04000001 is one byte over the 64 MiB
    // that the 0x04000000 header in the next test stays within.
    const Case cases[] = {
        {"nothing", {}, network::kConnectionClosed},
        {"half a header", Bytes({0, 0, 0, 9, 0x10}), network::kConnectionClosed},
        {"length zero", Bytes({0, 0, 0, 0, 0x10, 0x03}), network::kFrameTooShort},
        {"length one", Bytes({0, 0, 0, 1, 0x10, 0x03}), network::kFrameTooShort},
        {"just above the limit", Bytes({0x04, 0, 0, 1, 0x10, 0x03}), network::kFrameTooLarge},
        {"largest length", Bytes({0xff, 0xff, 0xff, 0xff, 0x10, 0x03}), network::kFrameTooLarge},
        {"unknown id", Bytes({0, 0, 0, 2, 0x77, 0x77}), network::kUnknownMessage},
        {"body cut short", truncatedBody, network::kConnectionClosed},
        {"byte left inside the frame", longer, network::kTrailingBytes},
        {"bytes after the frame", Concat(RegisterFrame(), Bytes({1})), network::kTrailingBytes},
        {"code only", WireBytes().U16(10100).Frame(0x1003), network::kBadFields},
        {"text longer than the frame", WireBytes().U16(10100).U16(500).Raw("abc").Frame(0x1003),
         network::kBadFields},
        {"list count without items", WireBytes().U16(20146).U16(0xffff).Frame(0x2239),
         network::kBadFields},
        {"bytes length of 4 GiB",
         WireBytes().U16(20015).I64(1).I64(0).U8(0).U32(0xffffffff).Frame(0x2207),
         network::kBadFields},
        {"long text of 4 GiB",
         WireBytes().U16(20060).I64(1).Str("n").U32(0xfffffff0).Raw("x").Frame(0x2145),
         network::kBadFields},
        {"valid", RegisterFrame(), network::kOk},
    };
    for (const Case& c : cases) {
        std::unique_ptr<network::Packet> packet;
        EXPECT_EQ(network::DecodeFrame(c.bytes.data(), c.bytes.size(), packet), c.code) << c.name;
        // A packet is handed out exactly when decoding succeeds; every failing case must leave it
        // null.
        EXPECT_EQ(packet != nullptr, c.code == network::kOk) << c.name;
    }
}

TEST_F(Frame, LargeAnnouncedLengthDoesNotReserveIt) {
    // 64 MiB announced; the reader's room grows only with what arrives.
    network::FrameReader reader;
    // 0x04000000 is 64 MiB, which is accepted. The id 0x2204 is registered, so the reader waits
    // for the body.
    const auto header = Bytes({0x04, 0, 0, 0, 0x22, 0x04});
    ASSERT_EQ(reader.Feed(header.data(), header.size()), header.size());
    ASSERT_EQ(reader.GetStatus(), network::FrameReader::Status::kNeedMore);
    // Space is the room offered for the next read. It must stay within 64 KiB with no body yet,
    // and within 128 KiB after 64 KiB have arrived.
    EXPECT_LE(reader.Space().size(), 64u * 1024u);
    const std::vector<std::uint8_t> chunk(64 * 1024, 0);
    ASSERT_EQ(reader.Feed(chunk.data(), chunk.size()), chunk.size());
    EXPECT_LE(reader.Space().size(), 2u * 64u * 1024u);
}

TEST_F(Frame, HeaderErrorsStopBeforeTheBody) {
    // An unknown id fails as soon as the header is in, so the server does not
    // wait for (or store) a body it cannot use.
    network::FrameReader reader;
    const auto bytes = Concat(Bytes({0, 0, 0x10, 0, 0x77, 0x77}), std::vector<std::uint8_t>(100));
    // Length 0x1000 with id 0x7777: Feed consumes only the 6 header bytes and leaves the 100
    // following bytes unread.
    EXPECT_EQ(reader.Feed(bytes.data(), bytes.size()), 6u);
    EXPECT_EQ(reader.GetStatus(), network::FrameReader::Status::kFailed);
    EXPECT_EQ(reader.Error(), network::kUnknownMessage);
}

TEST_F(Frame, ReaderTakesConsecutiveFrames) {
    const auto two = Concat(RegisterFrame(), RegisterFrame());
    network::FrameReader reader;
    // Feed stops at the end of the first frame and reports 18 consumed bytes, so the caller must
    // take the packet and then feed the remainder again.
    const std::size_t first = reader.Feed(two.data(), two.size());
    EXPECT_EQ(first, RegisterFrame().size());
    ASSERT_NE(reader.TakePacket(), nullptr);
    EXPECT_EQ(reader.Feed(two.data() + first, two.size() - first), two.size() - first);
    auto second = reader.TakePacket();
    ASSERT_NE(second, nullptr);
    // The second packet's fields are unpacked by a separate call, which must also succeed.
    EXPECT_EQ(network::UnpackFrameFields(*second), network::kOk);
}

// Inputs the fuzz targets once failed on (and hand-made nasty ones) stay tests.
TEST_F(Frame, FuzzRegressionInputs) {
    // The directory comes from a build-time macro, and directory_iterator throws if a target's
    // subdirectory is missing.
    const std::filesystem::path root = TALELOOM_FUZZ_REGRESSIONS_DIR;
    int count = 0;
    for (const char* target : {"frame", "reply"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / target)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
            SCOPED_TRACE(entry.path().string());
            if (std::string(target) == "frame") {
                // The entry's result is not checked; an input passes as long as running it
                // returns.
                fuzz::FuzzFrame(data.data(), data.size());
            } else {
                fuzz::FuzzReply(data.data(), data.size());
            }
            ++count;
        }
    }
    // Guards against both directories being empty, which would otherwise pass without running
    // anything.
    EXPECT_GT(count, 0);
}
