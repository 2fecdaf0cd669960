// Every message of the catalogue: its id, and a round trip (pack, frame,
// decode through the factory, unpack) with empty, patterned and extreme
// field values.

#include "protocol/Catalogue.h"

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/PacketFactory.h"

#include <limits>
#include <set>
#include <sstream>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

// Calls f.template operator()<Message>(id) for every message with the id the
// catalogue gives it.
template <typename F>
void ForEachMessage(F&& f) {
    // The ids are written out here rather than read from the classes, so the registration test can
    // compare each class's own id with this list. The list holds 53 entries, the count that test
    // expects, and it mixes requests and replies in no sorted order.
    f.template operator()<C2L_Req_ModifyPassword>(0x1004);
    f.template operator()<L2C_Resp_ModifyPassword>(0x1005);
    f.template operator()<C2L_Req_VerifyCode>(0x1006);
    f.template operator()<L2C_Resp_VerifyCode>(0x1007);
    f.template operator()<C2L_Req_Authenticate>(0x1013);
    f.template operator()<L2C_Resp_Authenticate>(0x1014);
    f.template operator()<C2L_Req_LoginPC>(0x1015);
    f.template operator()<L2C_Resp_LoginPC>(0x1016);
    f.template operator()<C2L_Req_RegisterPC>(0x1017);
    f.template operator()<L2C_Resp_Register>(0x1003);
    f.template operator()<C2M_Req_SetUserProperty>(0x2110);
    f.template operator()<M2C_Resp_SetUserProperty>(0x2111);
    f.template operator()<C2M_Req_GetCryptoKey>(0x2138);
    f.template operator()<M2C_Resp_GetCryptoKey>(0x2139);
    f.template operator()<C2M_Req_NewCryptoKey>(0x2140);
    f.template operator()<M2C_Resp_NewCryptoKey>(0x2141);
    f.template operator()<C2M_Req_GetBook>(0x2142);
    f.template operator()<M2C_Resp_GetBook>(0x2143);
    f.template operator()<C2M_Req_GetCloudConfig>(0x2144);
    f.template operator()<M2C_Resp_GetCloudConfig>(0x2145);
    f.template operator()<C2M_Req_Author_NewBook>(0x2200);
    f.template operator()<M2C_Resp_Author_NewBook>(0x2201);
    f.template operator()<C2M_Req_Author_RemoveBook>(0x2202);
    f.template operator()<M2C_Resp_Author_RemoveBook>(0x2203);
    f.template operator()<C2M_Req_Author_SaveBook>(0x2204);
    f.template operator()<M2C_Resp_Author_SaveBook>(0x2205);
    f.template operator()<C2M_Req_Author_GetBook>(0x2206);
    f.template operator()<M2C_Resp_Author_GetBook>(0x2207);
    f.template operator()<C2M_Req_Author_ReviewCommit>(0x2208);
    f.template operator()<M2C_Resp_Author_ReviewCommit>(0x2209);
    f.template operator()<C2M_Req_Author_ReviewRemove>(0x2210);
    f.template operator()<M2C_Resp_Author_ReviewRemove>(0x2211);
    f.template operator()<C2M_Req_Author_SetBookProperty>(0x2212);
    f.template operator()<M2C_Resp_Author_SetBookProperty>(0x2213);
    f.template operator()<M2C_Resp_Author_GetBookList>(0x2215);
    f.template operator()<C2M_Req_Author_GetChapterPriceList>(0x2216);
    f.template operator()<M2C_Resp_Author_GetChapterPriceList>(0x2217);
    f.template operator()<C2M_Req_Author_SetChapterPrice>(0x2218);
    f.template operator()<M2C_Resp_Author_SetChapterPrice>(0x2219);
    f.template operator()<C2M_Req_Author_GetAuthorMessages>(0x2220);
    f.template operator()<M2C_Resp_Author_GetAuthorMessages>(0x2221);
    f.template operator()<C2M_Req_Author_DeleteAuthorMessages>(0x2222);
    f.template operator()<M2C_Resp_Author_DeleteAuthorMessages>(0x2223);
    f.template operator()<C2M_Req_Author_ReadAuthorMessages>(0x2224);
    f.template operator()<M2C_Resp_Author_ReadAuthorMessages>(0x2225);
    f.template operator()<C2M_Req_Author_ReadAuthorMessagesCount>(0x2226);
    f.template operator()<M2C_Resp_Author_ReadAuthorMessagesCount>(0x2227);
    f.template operator()<C2M_Req_Author_NewPenName>(0x2228);
    f.template operator()<M2C_Resp_Author_NewPenName>(0x2229);
    f.template operator()<C2M_Req_Author_GetMessages>(0x2234);
    f.template operator()<M2C_Resp_Author_GetMessages>(0x2235);
    f.template operator()<C2M_Req_Author_GetBookList_v2>(0x2238);
    f.template operator()<M2C_Resp_Author_GetBookList_v2>(0x2239);
}

// Filler and Checker take the same fill, so the checker rebuilds every expected value from the
// fill and the field position instead of storing what was sent.
enum class Fill {
    kEmpty,   // zeros, empty texts and lists
    kPattern, // distinct values per field, texts longer than their bound, lists of 3
    kExtreme, // largest values, texts exactly at their bound, a list of 1
};

// The value of the n-th field for a fill. Distinct per field, so a swapped or
// skipped field shows.
template <typename T>
T ValueFor(Fill fill, int n) {
    // For kExtreme, even positions take the type's largest value and odd ones its smallest, so an
    // odd unsigned field gets 0 and an odd signed field gets the most negative value.
    switch (fill) {
    case Fill::kEmpty:
        return 0;
    case Fill::kExtreme:
        return n % 2 == 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    case Fill::kPattern:
        break;
    }
    using U = std::make_unsigned_t<T>;
    // The product is computed in 64-bit unsigned arithmetic and the cast to U cuts it to the
    // field's width: a uint8_t at n = 0 gets 0x11, and at n = 1 the low byte of twice the
    // constant, 0x22.
    return static_cast<T>(static_cast<U>(0x8070605040302011ull * static_cast<unsigned>(n + 1)));
}

// A text of `length` bytes covering every byte value, different per field.
std::string Pattern(std::size_t length, int n) {
    // Byte i is (i * 31 + n * 7) mod 256. Since 31 is odd, any 256 consecutive bytes take each
    // value once, and the n * 7 offset starts field 1 at 7 and field 2 at 14, so texts of
    // neighbouring fields differ from their first byte.
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(n) * 7) & 0xff);
    }
    return text;
}

// kPattern writes 6 bytes more than the bound so a cut to the bound is exercised: for a bound of
// 48 the filler writes 54 bytes and the Checker expects the first 48.
std::size_t TextLength(Fill fill, std::size_t bound) {
    switch (fill) {
    case Fill::kEmpty:
        return 0;
    case Fill::kPattern:
        return bound + 6;
    case Fill::kExtreme:
        return bound;
    }
    return 0;
}

// Unbounded texts and bytes: the largest a 16-bit length allows for Text.
std::size_t UnboundedLength(Fill fill, std::size_t pattern, std::size_t extreme) {
    // Each caller passes its own pattern and extreme lengths, so Text, LongText and Bytes each get
    // sizes suited to their length form.
    return fill == Fill::kEmpty ? 0 : fill == Fill::kPattern ? pattern : extreme;
}

// kEmpty gives empty lists, so item fields are never walked for that fill.
std::size_t ListLength(Fill fill) {
    return fill == Fill::kPattern ? 3 : fill == Fill::kExtreme ? 1 : 0;
}

// Walks a message's fields and sets each to the fill's value for its position.
class Filler {
public:
    explicit Filler(Fill fill) : m_fill(fill) {}

    template <typename T>
    bool Int(T& value) {
        // Post-increment gives the first field position 0; every integer width draws from the same
        // position sequence.
        value = ValueFor<T>(m_fill, m_n++);
        return true;
    }
    bool U8(std::uint8_t& v) { return Int(v); }
    bool I8(std::int8_t& v) { return Int(v); }
    bool U16(std::uint16_t& v) { return Int(v); }
    bool I32(std::int32_t& v) { return Int(v); }
    bool U32(std::uint32_t& v) { return Int(v); }
    bool I64(std::int64_t& v) { return Int(v); }
    bool U64(std::uint64_t& v) { return Int(v); }
    bool Str(std::string& text, std::size_t bound) {
        text = Pattern(TextLength(m_fill, bound), m_n++);
        return true;
    }
    bool Text(std::string& text) {
        // Text's extreme of 65535 is the largest a 16-bit length holds, while LongText uses 70000
        // and 70001, beyond 16 bits, so its wider length form is exercised.
        text = Pattern(UnboundedLength(m_fill, 300, 65535), m_n++);
        return true;
    }
    bool LongText(std::string& text) {
        text = Pattern(UnboundedLength(m_fill, 70000, 70001), m_n++);
        return true;
    }
    bool Bytes(network::Buffer& bytes) {
        const std::string text = Pattern(UnboundedLength(m_fill, 5000, 5001), m_n++);
        // Set is given an explicit size, so the zero bytes that Pattern produces are kept.
        bytes.Set(text.data(), text.size());
        return true;
    }
    template <typename T, typename Each>
    bool List(std::vector<T>& items, Each each) {
        // The list itself takes one position before its items, and each item's fields continue the
        // numbering. With kPattern, a list at position 4 holding items of two fields numbers the
        // three items 5 to 10.
        items.resize(ListLength(m_fill));
        ++m_n;
        for (T& item : items) {
            // each is the item's own field walk, called with this Filler so the items share its
            // counter.
            each(*this, item);
        }
        return true;
    }

private:
    Fill m_fill;
    // This counter is shared by every field kind, and Checker keeps an identical one, so both
    // walks must visit fields in the same order for the positions to line up.
    int m_n = 0;
};

// Walks a received message's fields and compares each with what Filler set,
// as the wire delivers it (texts cut to their bound).
class Checker {
public:
    explicit Checker(Fill fill) : m_fill(fill) {}

    template <typename T>
    bool Int(T& value) {
        // The position is taken before the comparison, so one mismatch does not shift later
        // fields. Unary plus promotes 8-bit values so they print as numbers, not characters.
        const int n = m_n++;
        if (value != ValueFor<T>(m_fill, n)) {
            m_errors << "field " << n << ": got " << +value << "; ";
        }
        return true;
    }
    bool U8(std::uint8_t& v) { return Int(v); }
    bool I8(std::int8_t& v) { return Int(v); }
    bool U16(std::uint16_t& v) { return Int(v); }
    bool I32(std::int32_t& v) { return Int(v); }
    bool U32(std::uint32_t& v) { return Int(v); }
    bool I64(std::int64_t& v) { return Int(v); }
    bool U64(std::uint64_t& v) { return Int(v); }
    bool Str(std::string& text, std::size_t bound) {
        const int n = m_n++;
        // The expected text is built at the filler's length and then cut to bound, so kPattern
        // expects exactly bound bytes while kEmpty and kExtreme expect their whole text.
        const std::string expected = Pattern(TextLength(m_fill, bound), n).substr(0, bound);
        if (text != expected) {
            m_errors << "field " << n << ": text of " << text.size() << " bytes, expected "
                     << expected.size() << "; ";
        }
        return true;
    }
    bool Text(std::string& text) { return Unbounded(text, 300, 65535); }
    bool LongText(std::string& text) { return Unbounded(text, 70000, 70001); }
    bool Bytes(network::Buffer& bytes) {
        // The received bytes are copied into a string so they can be compared like the unbounded
        // texts.
        std::string text(bytes.View());
        return Unbounded(text, 5000, 5001);
    }
    template <typename T, typename Each>
    bool List(std::vector<T>& items, Each each) {
        const int n = m_n++;
        // On a count mismatch the items are not walked, and the note gives the list's position and
        // the size received.
        if (items.size() != ListLength(m_fill)) {
            m_errors << "field " << n << ": list of " << items.size() << "; ";
            return true;
        }
        for (T& item : items) {
            each(*this, item);
        }
        return true;
    }

    // This is empty when every field matched, which is what CheckRoundTrip requires.
    std::string Errors() const { return m_errors.str(); }

private:
    // Unbounded texts are never cut, so they are compared with the full pattern.
    bool Unbounded(const std::string& text, std::size_t pattern, std::size_t extreme) {
        const int n = m_n++;
        if (text != Pattern(UnboundedLength(m_fill, pattern, extreme), n)) {
            m_errors << "field " << n << ": text of " << text.size() << " bytes; ";
        }
        return true;
    }

    Fill m_fill;
    int m_n = 0;
    // Collects one note per mismatch instead of stopping at the first, so one run reports every
    // wrong field.
    std::ostringstream m_errors;
};

// True for message types that derive from protocol::ReplyBase; those carry a code that is set and
// checked apart from Fields.
template <typename T>
constexpr bool kIsReply = std::is_base_of_v<protocol::ReplyBase, T>;

template <typename T>
void CheckRoundTrip(Fill fill, std::uint16_t code) {
    // Fills a fresh message, encodes a whole frame and decodes it through DecodeFrame, so the
    // factory picks the type by id. The decoded copy is then walked with a Checker of the same
    // fill.
    T original;
    if constexpr (kIsReply<T>) {
        original.code = code; // first: the verify-code reply's fields depend on it
    }
    Filler filler(fill);
    original.Fields(filler);
    std::vector<std::uint8_t> frame;
    // ASSERT_ macros return from this void helper, so a failed encode or decode skips only this
    // message's remaining checks.
    ASSERT_EQ(network::EncodeFrame(original, frame), network::kOk);
    std::unique_ptr<network::Packet> decoded;
    ASSERT_EQ(network::DecodeFrame(frame.data(), frame.size(), decoded), network::kOk);
    // A null result means the id in the frame built a different type.
    auto* typed = dynamic_cast<T*>(decoded.get());
    ASSERT_NE(typed, nullptr);
    if constexpr (kIsReply<T>) {
        EXPECT_EQ(typed->code, code);
    }
    Checker checker(fill);
    typed->Fields(checker);
    EXPECT_EQ(checker.Errors(), "");
}

} // namespace

TEST(Catalogue, EveryMessageIsRegisteredUnderItsId) {
    // The factory can create messages only after registration, so this is checked first.
    ASSERT_TRUE(protocol::CatalogueRegistered());
    std::set<std::uint16_t> replies;
    int count = 0;
    ForEachMessage([&]<typename T>(std::uint16_t id) {
        ++count;
        SCOPED_TRACE(id);
        // A default-built message must already report the catalogue's id.
        T message;
        EXPECT_EQ(message.GetPacketId(), id);
        // The factory must build this exact class for the id, which dynamic_cast confirms.
        auto made = network::PacketFactory::Instance()->Create(id);
        EXPECT_NE(dynamic_cast<T*>(made.get()), nullptr);
        if constexpr (kIsReply<T>) {
            replies.insert(id);
        }
    });
    EXPECT_EQ(count, 53);
    // 27 of the 53 messages are replies; the other 26 are the requests paired in the next test.
    EXPECT_EQ(replies.size(), 27u);
    // std::set keeps the ids sorted and unique, so ReplyIds must list the 27 reply ids in
    // ascending order with no repeats.
    EXPECT_EQ(std::vector<std::uint16_t>(replies.begin(), replies.end()), protocol::ReplyIds());
}

TEST(Catalogue, RequestsExpectTheirReply) {
    // Each request id is paired with the reply id it must announce. The reply at 0x2215 has no
    // request here, which leaves 26 rows.
    const std::pair<std::uint16_t, std::uint16_t> pairs[] = {
        {0x1004, 0x1005}, {0x1006, 0x1007}, {0x1013, 0x1014}, {0x1015, 0x1016}, {0x1017, 0x1003},
        {0x2110, 0x2111}, {0x2138, 0x2139}, {0x2140, 0x2141}, {0x2142, 0x2143}, {0x2144, 0x2145},
        {0x2200, 0x2201}, {0x2202, 0x2203}, {0x2204, 0x2205}, {0x2206, 0x2207}, {0x2208, 0x2209},
        {0x2210, 0x2211}, {0x2212, 0x2213}, {0x2216, 0x2217}, {0x2218, 0x2219}, {0x2220, 0x2221},
        {0x2222, 0x2223}, {0x2224, 0x2225}, {0x2226, 0x2227}, {0x2228, 0x2229}, {0x2234, 0x2235},
        {0x2238, 0x2239},
    };
    for (const auto& [request, reply] : pairs) {
        const auto made = network::PacketFactory::Instance()->Create(request);
        ASSERT_NE(made, nullptr) << request;
        EXPECT_EQ(made->GetReplyPacketId(), reply) << request;
        // The announced reply must itself be registered.
        EXPECT_TRUE(network::PacketFactory::Instance()->IsRegistered(reply)) << reply;
    }
}

TEST(Catalogue, EveryMessageRoundTrips) {
    // Three fills times two codes times 53 messages gives 318 round trips.
    for (const Fill fill : {Fill::kEmpty, Fill::kPattern, Fill::kExtreme}) {
        // 10108 makes the verify-code reply carry its wait seconds, 10109 not.
        for (const std::uint16_t code : {std::uint16_t{10108}, std::uint16_t{10109}}) {
            ForEachMessage([&]<typename T>(std::uint16_t id) {
                // The id prints in hex to match the catalogue, and std::dec switches back to
                // decimal for the code.
                SCOPED_TRACE(testing::Message()
                             << "id " << std::hex << id << " fill " << static_cast<int>(fill)
                             << " code " << std::dec << code);
                CheckRoundTrip<T>(fill, code);
            });
        }
    }
}
