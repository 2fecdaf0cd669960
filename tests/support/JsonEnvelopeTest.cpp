/*
 * Table-tests JsonEnvelope::Check, which accepts a JSON object holding a boolean "result", a
 * string error field and a payload field named by the caller, and then the typed readers over the
 * accepted payload. On failure the error is the server's own error string, kReplyNotJsonText for
 * an unparsable body, or kReplyNotEnvelopeText for the wrong shape.
 */
#include "support/core/JsonEnvelope.h"

#include <gtest/gtest.h>

using core::JsonEnvelope;

TEST(JsonEnvelope, Checks) {
    const struct {
        const char* name;
        const char* text;
        const char* errorKey;
        const char* payloadKey;
        bool ok;
        const char* error;
    } cases[] = {
        {"success", R"({"result":true,"err":"","data":{"a":1}})", "err", "data", true, ""},
        {"server error text", R"({"result":false,"err":"书名已存在","data":null})", "err", "data",
         false, "书名已存在"},
        {"html page", "<html><body>502</body></html>", "err", "data", false,
         core::kReplyNotJsonText},
        {"empty body", "", "err", "data", false, core::kReplyNotJsonText},
        {"result as a string", R"({"result":"true","err":"","data":{}})", "err", "data", false,
         core::kReplyNotEnvelopeText},
        {"no result", R"({"err":"","data":{}})", "err", "data", false, core::kReplyNotEnvelopeText},
        {"missing payload", R"({"result":true,"err":""})", "err", "data", false,
         core::kReplyNotEnvelopeText},
        {"error not a string", R"({"result":false,"err":5,"data":{}})", "err", "data", false,
         core::kReplyNotEnvelopeText},
        {"root is an array", R"([1,2])", "err", "data", false, core::kReplyNotEnvelopeText},
        {"other keys", R"({"result":true,"error":"","detail":{"id":1}})", "error", "detail", true,
         ""},
        {"root as payload", R"({"result":true,"error":"","token":"t"})", "error", "", true, ""},
    };
    // An empty payload key makes the whole root object the payload, as the last case shows.
    for (const auto& c : cases) {
        core::JsonEnvelope envelope;
        // Seeded with "stale" so that each case also checks that Check overwrites the error, with
        // an empty string on success.
        std::string error = "stale";
        EXPECT_EQ(envelope.Check(c.text, c.errorKey, c.payloadKey, error), c.ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(JsonEnvelope, TypedReads) {
    core::JsonEnvelope envelope;
    std::string error;
    ASSERT_TRUE(envelope.Check(
        R"({"result":true,"err":"","data":{"s":"文","i":7,"big":5000000000,"b":true,"n":"7"}})",
        "err", "data", error));
    const auto& data = envelope.Payload();
    std::string s;
    int i = 0;
    std::int64_t big = 0;
    bool b = false;
    EXPECT_TRUE(core::ReadString(data, "s", s));
    EXPECT_EQ(s, "文");
    EXPECT_TRUE(core::ReadInt(data, "i", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(core::ReadInt64(data, "big", big));
    EXPECT_EQ(big, 5000000000);
    // 5000000000 is above the 32-bit int maximum of 2147483647, so ReadInt refuses it while
    // ReadInt64 accepts it.
    EXPECT_FALSE(core::ReadInt(data, "big", i)) << "does not fit";
    EXPECT_TRUE(core::ReadBool(data, "b", b));
    EXPECT_FALSE(core::ReadInt(data, "n", i)) << "a string is not a number";
    EXPECT_FALSE(core::ReadString(data, "missing", s));
}
