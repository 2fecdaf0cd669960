// The catalogue stores of the web server (labels, styles, music, pictures)
// with their replacement rules, and the announcement check, against a real
// yarnly-local; the replies' odd shapes on their texts.

#include "services/ServerRegistry.h"
#include "tests/services/AppHarness.h"
#include "web/AnnouncementService.h"
#include "web/ImageCatalogue.h"
#include "web/LabelCatalogue.h"
#include "web/MusicCatalogue.h"
#include "web/StyleCatalogue.h"

#include <gtest/gtest.h>

namespace {

using testkit::PlatformFixture;

// The error texts the catalogues report for a body that is not JSON and for JSON of the wrong
// shape.
constexpr char kNotJson[] = "请求异常，网络响应返回数据格式错误!";
constexpr char kNotEnvelope[] = "解析数据失败，服务器返回数据格式不正确。";

// One platform per test: some tests empty its catalogues.
class Catalogues : public ::testing::Test {
protected:
    // Starts a fresh platform and app harness for each test and refreshes the registry, so the web
    // server address is known before any catalogue is built.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform.Start(&error)) << error;
        harness = std::make_unique<servicestest::AppHarness>(servicestest::EntriesFor(platform));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
    }
    // The catalogues read the web server address from this refreshed registry.
    const services::ServerRegistry& Registry() { return harness->registry; }

    PlatformFixture platform;
    std::unique_ptr<servicestest::AppHarness> harness;
};

TEST_F(Catalogues, ListsComeFromTheWebServerAndAreLookedUpByName) {
    web::LabelCatalogue labels(Registry());
    web::StyleCatalogue styles(Registry());
    web::MusicCatalogue music(Registry());
    web::ImageCatalogue images(Registry());
    EXPECT_TRUE(styles.IsStyleListEmpty());
    ASSERT_TRUE(labels.RefreshLabels());
    ASSERT_TRUE(styles.RefreshStyles());
    ASSERT_TRUE(images.RefreshImages(-1));

    const auto labelList = labels.GetLabels();
    ASSERT_GE(labelList.size(), 2u);
    // FindLabelIndex returns the label's position in the list; an unknown label gives 0, the same
    // as the first position.
    EXPECT_EQ(labels.FindLabelIndex(labelList[1].label), 1);
    EXPECT_EQ(labels.FindLabelIndex("没有这个类别"), 0);

    ASSERT_FALSE(styles.IsStyleListEmpty());
    const auto styleList = styles.GetStyles();
    EXPECT_EQ(styles.FindStyleFid(styleList.back().name), styleList.back().fid);
    EXPECT_FALSE(styles.FindStyleSkinFid(styleList.front().name).empty());
    EXPECT_EQ(styles.FindStyleFid("没有这个样式"), "");

    // The music list is fetched by its first reader.
    EXPECT_FALSE(music.GetMusic().empty());

    const int backgrounds = images.GetImageCount(1);
    ASSERT_GT(backgrounds, 0);
    EXPECT_GT(images.GetImageCount(0), 0);
    // Valid indices run from 0 to count - 1. The count itself and -1 give an empty fid, and so
    // does an image type with no entries.
    EXPECT_FALSE(images.GetImageFid(1, backgrounds - 1).empty());
    EXPECT_EQ(images.GetImageFid(1, backgrounds), "");
    EXPECT_EQ(images.GetImageFid(1, -1), "");
    EXPECT_EQ(images.GetImageCount(7), 0);
    EXPECT_EQ(images.GetImageFid(7, 0), "");
}

TEST_F(Catalogues, EmptyMusicKeepsTheOldListWhileEmptyLabelsEmptyTheirs) {
    web::LabelCatalogue labels(Registry());
    web::MusicCatalogue music(Registry());
    web::ImageCatalogue images(Registry());
    ASSERT_TRUE(labels.RefreshLabels());
    ASSERT_TRUE(music.RefreshMusic());
    ASSERT_TRUE(images.RefreshImages(-1));
    const auto held = music.GetMusic();
    ASSERT_FALSE(held.empty());
    // The admin endpoint empties each catalogue on the server side, so the next refresh receives
    // an empty list.
    for (const char* name : {"labels", "music", "images"}) {
        ASSERT_EQ(platform.AdminPost("/admin/catalogue/clear", {{"catalogue", name}}).status, 200);
    }
    EXPECT_TRUE(music.RefreshMusic());
    // An empty music reply succeeds but keeps the tracks already held, unlike labels and images,
    // which become empty.
    EXPECT_EQ(music.GetMusic(), held);
    EXPECT_TRUE(labels.RefreshLabels());
    EXPECT_TRUE(labels.GetLabels().empty());
    EXPECT_TRUE(images.RefreshImages(-1));
    EXPECT_EQ(images.GetImageCount(1), 0);

    // A failed refresh never clears a store.
    web::StyleCatalogue styles(Registry());
    ASSERT_TRUE(styles.RefreshStyles());
    const std::size_t styleCount = styles.GetStyles().size();
    // The fault makes the web service drop requests, so the refresh fails and the styles already
    // held stay.
    platform.AdminPost("/admin/fault", {{"service", "web"}, {"drop", "-1"}});
    EXPECT_FALSE(styles.RefreshStyles());
    EXPECT_EQ(styles.GetStyles().size(), styleCount);
}

TEST_F(Catalogues, AMissingWebServerFailsWithItsText) {
    // A registry with no gates has no web server address, so the refresh fails with the address
    // error text.
    services::ServerRegistry empty;
    web::LabelCatalogue labels(empty);
    const core::ServiceResult result = labels.RefreshLabels();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "获取web服务器地址失败，请稍后再试!");
}

TEST(CatalogueReplies, ElementsOfTheWrongKindAreSkippedAndTheRestKept) {
    services::ServerRegistry none;
    web::LabelCatalogue labels(none);
    // Apply parses a reply without a server. Of the six elements only two are kept: an id given as
    // text, a bare number, a missing label and an id past the 32-bit range are each skipped.
    ASSERT_TRUE(labels.Apply(R"({"result":true,"err":"","data":[{"id":1,"label":"都市"},)"
                             R"({"id":"2","label":"悬疑"},7,{"id":3},{"id":4,"label":"古风"},)"
                             R"({"id":4294967296,"label":"太大"}]})"));
    const auto held = labels.GetLabels();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], (web::LabelInfo{1, "都市"}));
    EXPECT_EQ(held[1], (web::LabelInfo{4, "古风"}));

    web::StyleCatalogue styles(none);
    // The style without desc is dropped. A desc holding JSON with a "pc" key supplies the skin
    // fid, while a plain-text desc gives an empty skin fid and is kept as text.
    ASSERT_TRUE(styles.Apply(R"({"result":true,"err":"","data":[)"
                             R"({"id":1,"name":"水墨","fid":"f1","desc":"plain text"},)"
                             R"({"id":2,"name":"星空","fid":"f2","desc":"{\"pc\":\"skin2\"}"},)"
                             R"({"id":3,"name":"无描述","fid":"f3"}]})"));
    ASSERT_EQ(styles.GetStyles().size(), 2u);
    EXPECT_EQ(styles.FindStyleSkinFid("水墨"), "");
    EXPECT_EQ(styles.GetStyles()[0].desc, "plain text");
    EXPECT_EQ(styles.FindStyleSkinFid("星空"), "skin2");

    web::MusicCatalogue music(none);
    // A version of 8589934592, which is 2^33, is kept as a 64-bit integer, while the fractional
    // version drops that track.
    ASSERT_TRUE(music.Apply(R"({"result":true,"err":"","data":[)"
                            R"({"id":1,"name":"雨","fid":"m1","group":"g","version":8589934592},)"
                            R"({"id":2,"name":"风","fid":"m2","group":"g","version":1.5}]})"));
    const auto tracks = music.GetMusic();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].version, 8589934592);

    web::ImageCatalogue images(none);
    // Images are grouped by type and keep their order within a type; the element with no fid is
    // skipped, so type 1 holds a and then b.
    ASSERT_TRUE(images.Apply(R"({"result":true,"err":"","data":[{"type":1,"fid":"a"},)"
                             R"({"type":0,"fid":"p"},{"type":1,"fid":"b"},{"type":1}]})",
                             -1));
    EXPECT_EQ(images.GetImageCount(1), 2);
    EXPECT_EQ(images.GetImageFid(1, 1), "b");
    EXPECT_EQ(images.GetImageFid(0, 0), "p");
}

TEST(CatalogueReplies, RefusedAndMalformedRepliesFailAndKeepTheStore) {
    services::ServerRegistry none;
    web::LabelCatalogue labels(none);
    // One label is stored first, so each failing case can be checked against it.
    ASSERT_TRUE(labels.Apply(R"({"result":true,"err":"","data":[{"id":1,"label":"都市"}]})"));
    struct Case {
        const char* name;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"Refused", R"({"result":false,"err":"服务维护中","data":[{"id":9,"label":"x"}]})",
         "服务维护中"},
        {"Html", "<html><body>502</body></html>", kNotJson},
        {"ResultAsText", R"({"result":"true","err":"","data":[]})", kNotEnvelope},
        {"DataNotArray", R"({"result":true,"err":"","data":{}})", kNotEnvelope},
        {"NoErr", R"({"result":true,"data":[]})", kNotEnvelope},
    };
    for (const Case& c : cases) {
        // Even the refused reply carries a data list, and it is not applied; the error text is the
        // server's err string.
        const core::ServiceResult result = labels.Apply(c.body);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(labels.GetLabels().size(), 1u) << c.name;
    }
}

TEST_F(Catalogues, AnnouncementIsReportedWhilePublished) {
    web::AnnouncementService announcements(Registry());
    // Nothing is published on a fresh platform, so the check reports false.
    EXPECT_FALSE(announcements.CheckAnnouncement());
    ASSERT_EQ(platform
                  .AdminPost("/admin/announcement",
                             {{"url", "http://127.0.0.1:1/notice"}, {"title", "维护"}})
                  .status,
              200);
    EXPECT_TRUE(announcements.CheckAnnouncement());
    EXPECT_EQ(announcements.GetAnnouncementUrl(), "http://127.0.0.1:1/notice");
    ASSERT_EQ(platform.AdminPost("/admin/announcement/clear").status, 200);
    EXPECT_FALSE(announcements.CheckAnnouncement());

    platform.AdminPost("/admin/fault", {{"service", "announcement"}, {"stopped", "1"}});
    // With the announcement service stopped, the check also reports false.
    EXPECT_FALSE(announcements.CheckAnnouncement());
}

TEST(AnnouncementAnswers, ResultMustBeAnIntegerAndUrlAText) {
    struct Case {
        const char* name;
        const char* body;
        bool ok;
        bool published;
        const char* error;
    };
    const Case cases[] = {
        {"Published", R"({"result":1,"url":"http://x/n"})", true, true, ""},
        {"PublishedWithoutAddress", R"({"result":1,"url":""})", true, true, ""},
        {"NothingPublished", R"({"result":0,"url":""})", true, false, ""},
        {"ResultBoolean", R"({"result":true,"url":"http://x/n"})", false, false, "获取URL失败！"},
        {"UrlMissing", R"({"result":1})", false, false, "获取URL失败！"},
        {"NotAnObject", "[1]", false, false, "服务器列表为空！"},
        {"NotJson", "<html/>", false, false, "解析服务器列表出错!"},
    };
    for (const Case& c : cases) {
        bool published = false;
        std::string url;
        // ReadAnswer parses without a server: result 1 marks a published announcement and 0 none,
        // even when url is empty.
        const core::ServiceResult result =
            web::AnnouncementService::ReadAnswer(c.body, published, url);
        // The last two cases report the same texts that the upload assign step reports for a
        // non-object and a non-JSON body.
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(published, c.published) << c.name;
    }
}

} // namespace
