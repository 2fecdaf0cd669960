// Client logs and usage events: the event data's members and their order,
// delivery to yarnly-local's log server through the one background sender,
// its bound under load, and the client-log upload.

#include "tests/common/PlatformTest.h"
#include "tests/services/AppHarness.h"
#include "web/UsageReporter.h"

#include <fstream>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace {

using testkit::PlatformFixture;
using web::UsageIdentity;
using web::UsageReporter;

// Returns the top-level member names in document order, since rapidjson keeps members in the order
// they were parsed. Each value that isn't a string fails a non-fatal expectation that names the
// member. Input that isn't a JSON object gives an empty vector, which callers catch with
// ASSERT_FALSE(empty) or by comparing against expected names.
std::vector<std::string> MemberNames(const std::string& data) {
    rapidjson::Document document;
    document.Parse(data.c_str());
    std::vector<std::string> names;
    if (!document.IsObject()) {
        return names;
    }
    for (const auto& member : document.GetObject()) {
        names.emplace_back(member.name.GetString());
        EXPECT_TRUE(member.value.IsString()) << names.back();
    }
    return names;
}

// The full expected string fixes three things at once: the member set, alphabetical order, and
// that numeric inputs such as 1090 appear as JSON strings.
TEST(UsageEventData, MembersAreStringsInByteOrder) {
    UsageIdentity user{"1.0.0.118", "v_ovad", "imei-1", "+8613800138000", 1, "夜行人", 3, 1000};
    const std::string click = UsageReporter::ClickData(user, "Linux 6.1", 1090, "btn_open", "42");
    EXPECT_EQ(click, R"({"account":"+8613800138000","appversion":"1.0.0.118","bookid":"42",)"
                     R"("devcode":"imei-1","gender":"1","ip":"","nettype":"WIFI",)"
                     R"("nickname":"夜行人","ostype":"3","osversion":"Linux 6.1",)"
                     R"("phonetype":"pc","pid":"v_ovad","tag":"btn_open","time":"1090",)"
                     R"("visitor":"3"})");

    // Nobody logged in: gender "2", no nickname; a duration ends with "time".
    const UsageIdentity visitor{"1.0.0.118", "v_ovad", "imei-1", "", std::nullopt, "", 1, 1000};
    // The duration call uses time 1090 against the identity's last field 1000, so the expected
    // duration is 1090 - 1000 = 90.
    const std::string duration =
        UsageReporter::DurationData(visitor, "", 1090, "pc_online_duration", "-1");
    const std::vector<std::string> names = MemberNames(duration);
    ASSERT_FALSE(names.empty());
    // std::is_sorted on std::string compares bytes. With the names sorted, requiring "time" last
    // means the duration data has no member that sorts after it, such as the click's "visitor".
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.back(), "time");
    rapidjson::Document document;
    document.Parse(duration.c_str());
    EXPECT_STREQ(document["gender"].GetString(), "2");
    EXPECT_STREQ(document["nickname"].GetString(), "");
    EXPECT_STREQ(document["duration"].GetString(), "90");
    // A visitor identity has an empty account, and it is still sent as a member with an empty
    // value.
    EXPECT_STREQ(document["account"].GetString(), "");

    // A member set twice keeps one entry, the last value; escaping is JSON's.
    web::UsageEventData data;
    // "b" is set before "a", yet Text puts "a" first, so output order follows the names, not the
    // order of the calls.
    data.Set("b", "1");
    data.Set("a", "say \"hi\"");
    // Overwrites the earlier "1"; the expected text has a single "b" holding "2".
    data.Set("b", "2");
    EXPECT_EQ(data.Text(), R"({"a":"say \"hi\"","b":"2"})");
}

// Only a JSON boolean isok is accepted; false gives ok false with no message. A string "true" or a
// missing isok gets the format message. A body that isn't JSON at all gets a second, distinct
// message.
TEST(ClientLogAnswers, IsOkMustBeABoolean) {
    struct Case {
        const char* body;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {R"({"isok":true})", true, ""},
        {R"({"isok":false})", false, ""},
        {R"({"isok":"true"})", false, "解析数据失败，服务器返回数据格式不正确。"},
        {R"({})", false, "解析数据失败，服务器返回数据格式不正确。"},
        {"<html/>", false, "请求异常，网络响应返回数据格式错误!"},
    };
    for (const Case& c : cases) {
        const core::ServiceResult result = UsageReporter::ReadClientLogAnswer(c.body);
        EXPECT_EQ(result.ok, c.ok) << c.body;
        EXPECT_EQ(result.error, c.error) << c.body;
    }
}

class Usage : public testkit::PlatformTest {
protected:
    // Starts the harness for the current platform's entries and refreshes every registry entry, so
    // later tests have server addresses. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        harness = std::make_unique<servicestest::AppHarness>(servicestest::EntriesFor(P()));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
    }

    services::CAppService& App() { return harness->app; }

    // The events the log server received after `after`, as (type, data).
    static std::vector<std::pair<std::string, std::string>> Events(std::int64_t after,
                                                                   std::int64_t* last = nullptr) {
        // The server filters by event id through "after". When last is given, it is raised to the
        // largest id seen, so the caller must initialise it.
        const auto reply = P().AdminGet("/admin/analytics", {{"after", std::to_string(after)}});
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        std::vector<std::pair<std::string, std::string>> events;
        EXPECT_TRUE(document.IsObject() && document.HasMember("events")) << reply.body;
        for (const auto& event : document["events"].GetArray()) {
            events.emplace_back(event["type"].GetString(), event["data"].GetString());
            if (last != nullptr) {
                *last = std::max(*last, event["id"].GetInt64());
            }
        }
        return events;
    }
    // A baseline id taken before a test records anything, so that Events(after) returns only that
    // test's events. Gives 0 when the server holds none.
    static std::int64_t LastEventId() {
        std::int64_t last = 0;
        Events(0, &last);
        return last;
    }

    std::unique_ptr<servicestest::AppHarness> harness;
};

TEST_F(Usage, EventsReachTheLogServerWithTheirDataAsBuilt) {
    // Logs in first so the click carries the demo account and nickname checked below.
    ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
    const std::int64_t after = LastEventId();
    // Sets the start 90 seconds back, so the recorded duration should be at least 90.
    App().SetStartTime(std::time(nullptr) - 90);
    App().SetVisitorState(3);
    App().RecordClick("btn_open", "10001");
    App().RecordDuration("pc_online_duration", "-1");
    // Waits up to 20 seconds for the background sender to deliver everything queued. The expected
    // order pcaction then duration shows the events are sent in the order they were recorded.
    ASSERT_TRUE(App().Usage().Flush(std::chrono::seconds(20)));

    const auto events = Events(after);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "pcaction");
    EXPECT_EQ(events[1].first, "duration");
    const std::vector<std::string> click = MemberNames(events[0].second);
    EXPECT_TRUE(std::is_sorted(click.begin(), click.end()));
    EXPECT_EQ(click.front(), "account");
    EXPECT_EQ(click.back(), "visitor");
    rapidjson::Document data;
    data.Parse(events[0].second.c_str());
    EXPECT_EQ(std::string(data["account"].GetString()), P().DemoAccount());
    EXPECT_STREQ(data["visitor"].GetString(), "3");
    EXPECT_STREQ(data["appversion"].GetString(), "1.0.0.118");
    EXPECT_STREQ(data["pid"].GetString(), "v_ovad");
    EXPECT_EQ(std::string(data["nickname"].GetString()), App().User()->nickname);
    EXPECT_EQ(MemberNames(events[1].second).back(), "time");
    rapidjson::Document duration;
    duration.Parse(events[1].second.c_str());
    // The clock turns on between setting the start and the event.
    const int seconds = std::stoi(duration["duration"].GetString());
    EXPECT_GE(seconds, 90);
    // The upper bound of 120 allows 30 seconds for recording, flushing and the round trips.
    EXPECT_LT(seconds, 120);
}

// With an empty registry the reporter has no log server address. Flush still returns true, and the
// server gets nothing.
TEST_F(Usage, WithoutALogServerEventsAreDroppedQuietly) {
    const std::int64_t after = LastEventId();
    services::ServerRegistry empty;
    UsageReporter reporter(empty, [] { return UsageIdentity{}; });
    for (int i = 0; i < 20; ++i) {
        reporter.RecordClick("btn_new", "-1");
    }
    ASSERT_TRUE(reporter.Flush(std::chrono::seconds(20)));
    EXPECT_TRUE(Events(after).empty());
}

TEST_F(Usage, ABusyLogServerMakesTheQueueDropRatherThanGrow) {
    // Makes the log service wait 60 seconds before answering, so the sender holds one transfer
    // while the test records.
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "log"}, {"delay_ms", "60000"}}).status,
              200);
    constexpr std::size_t kCapacity = 4;
    UsageReporter reporter(
        harness->registry, [] { return UsageIdentity{}; }, kCapacity);
    constexpr std::size_t kEvents = 200;
    for (std::size_t i = 0; i < kEvents; ++i) {
        reporter.RecordClick("btn_undo", "-1");
    }
    // At most one in the sender's hands and a full queue; the rest dropped.
    EXPECT_GE(reporter.Dropped(), kEvents - kCapacity - 1);
    // Stopping aborts the held transfer and joins the sender.
    reporter.Stop();
    // After Stop, at least 199 of the 200 must count as dropped.
    EXPECT_GE(reporter.Dropped(), kEvents - 1);
    reporter.RecordClick("btn_undo", "-1");
    // A click recorded after Stop is dropped too, which brings the count to at least 200.
    EXPECT_GE(reporter.Dropped(), kEvents);
}

TEST_F(Usage, ClientLogUploadCarriesTheFileAndTheProgramVersion) {
    const std::filesystem::path dump = harness->temp / "crash.dmp";
    {
        std::ofstream out(dump, std::ios::binary);
        // "MDMP dump bytes " is 16 bytes and the two escapes add 2, giving the 18 checked below.
        out << "MDMP dump bytes \x01\x02";
    }
    ASSERT_TRUE(App().UploadClientLog(dump.string()));
    const auto reply = P().AdminGet("/admin/clientlogs");
    rapidjson::Document document;
    document.Parse(reply.body.c_str());
    ASSERT_TRUE(document.IsObject() && document["logs"].IsArray()) << reply.body;
    const auto& logs = document["logs"].GetArray();
    ASSERT_FALSE(logs.Empty());
    // The test treats the last entry in the list as the upload it just made.
    const auto& last = logs[logs.Size() - 1];
    // The server records "windows" for system and phonecode whatever platform P() is.
    EXPECT_STREQ(last["system"].GetString(), "windows");
    EXPECT_STREQ(last["phonecode"].GetString(), "windows");
    EXPECT_STREQ(last["appversion"].GetString(), "1.0.0.118");
    EXPECT_EQ(last["size"].GetInt64(), 18);

    const core::ServiceResult missing =
        App().UploadClientLog((harness->temp / "none.dmp").string());
    // A missing file fails with an empty error text.
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "");

    services::ServerRegistry empty;
    // With no servers registered, the upload fails with its own message instead of the missing
    // file's empty one.
    UsageReporter unplaced(empty, [] { return UsageIdentity{}; });
    EXPECT_EQ(unplaced.UploadClientLog(dump.string()).error,
              "获取login服务器地址失败，请稍后再试!");
}

} // namespace
