/*
 * Drives a started local platform process from outside, over HTTP and its command line, and checks
 * what each service answers. Most tests share one process through YarnlyLocalTest, reaching ports,
 * Get and the token-carrying AdminGet/AdminPost through P(), and read replies with ParseJson;
 * because the process is shared, state one test leaves (uploaded files, accounts, a cleared
 * announcement) is what later tests meet. Tests that inject faults, restart or signal the process
 * build their own PlatformFixture, so the shared one is not disturbed. The final pair runs this
 * same test binary on a disabled test, kills it, and checks that the platform it started ends and
 * its temp folder is removed.
 */
#include "support/core/Md5.h"
#include "tests/common/PlatformTest.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <rapidjson/document.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

using testkit::PlatformFixture;

namespace {

// Built by appending: GCC 12 at -O3 warns falsely on "x" + string.
std::string Slash(std::string_view name) {
    // Turns a name or fid into a request path, e.g. "abc" gives "/abc".
    std::string path(1, '/');
    path.append(name);
    return path;
}

// Parse errors are not checked here: a body that is not JSON leaves a document that is neither
// array nor object, which is why the tests assert IsArray or IsObject before indexing into it.
rapidjson::Document ParseJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    return document;
}

// One platform for the whole program; tests that stop or restart it use their own.
class YarnlyLocalTest : public testkit::PlatformTest {
protected:
    // Runs once, after the last test of the suite, so all its tests reuse one process; a failed
    // stop is reported against the suite rather than a single test.
    static void TearDownTestSuite() { EXPECT_TRUE(StopPlatform()) << "clean exit on SIGTERM"; }
};

// Builds a type-to-port map from the gate's list and expects types 5, 11 and 23 to carry the file,
// log and web ports the fixture started; a type the gate lacks must give 404 and a body with no
// "type" member.
TEST_F(YarnlyLocalTest, GateListsEveryHttpServiceAndAnswersByType) {
    const auto list = ParseJson(P().Get(P().GetPorts().gate, "/server/list").body);
    ASSERT_TRUE(list.IsArray());
    // operator[] on a type the list lacks inserts 0, so a missing entry fails the port comparison
    // instead of throwing.
    std::map<int, int> ports;
    for (const auto& entry : list.GetArray()) {
        EXPECT_STREQ(entry["ip"].GetString(), "127.0.0.1");
        ports[entry["type"].GetInt()] = entry["port"].GetInt();
    }
    EXPECT_EQ(ports[5], P().GetPorts().file);
    EXPECT_EQ(ports[11], P().GetPorts().log);
    EXPECT_EQ(ports[23], P().GetPorts().web);

    // Asking for one type answers a single object with that type's port.
    const auto one = ParseJson(P().Get(P().GetPorts().gate, "/server/request?type=23").body);
    ASSERT_TRUE(one.IsObject());
    EXPECT_EQ(one["port"].GetInt(), P().GetPorts().web);
    const auto unknown = P().Get(P().GetPorts().gate, "/server/request?type=77");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(ParseJson(unknown.body).HasMember("type"));
}

// Each catalogue must answer with a bool result, a string err and at least the listed number of
// data entries.
TEST_F(YarnlyLocalTest, CataloguesAreSeededAndTheirFilesDownload) {
    const int web = P().GetPorts().web;
    const struct {
        const char* path;
        std::size_t minimum;
    } lists[] = {{"/user/book/labellist", 5},
                 {"/user/book/stylelist", 3},
                 {"/user/book/musiclist", 3},
                 {"/user/book/imagelist?type=-1", 18}};
    for (const auto& list : lists) {
        const auto reply = ParseJson(P().Get(web, list.path).body);
        ASSERT_TRUE(reply.IsObject()) << list.path;
        EXPECT_TRUE(reply["result"].GetBool());
        EXPECT_TRUE(reply["err"].IsString());
        EXPECT_GE(reply["data"].Size(), list.minimum) << list.path;
    }
    // The first style's desc is itself a JSON string; its "pc" member names an archive on the file
    // server, and the style's fid names a picture there.
    const auto styles = ParseJson(P().Get(web, "/user/book/stylelist").body);
    const auto& style = styles["data"][0];
    const auto desc = ParseJson(style["desc"].GetString());
    ASSERT_TRUE(desc.IsObject() && desc["pc"].IsString()) << "desc names the skin archive";
    const auto skin = P().Get(P().GetPorts().file, Slash(desc["pc"].GetString()));
    ASSERT_EQ(skin.status, 200);
    // compare(0, 4, ...) is 0 only when the body begins with those four bytes; a shorter body
    // compares unequal and fails.
    EXPECT_EQ(skin.body.compare(0, 4, "PK\x03\x04"), 0);
    EXPECT_NE(skin.body.find("style.txt"), std::string::npos);
    const auto picture = P().Get(P().GetPorts().file, Slash(style["fid"].GetString()));
    EXPECT_EQ(picture.body.compare(0, 3, "\xff\xd8\xff"), 0) << "a JPEG";

    // Every entry in the type=0 list must carry type 0, so the filter is applied; an empty list
    // passes this loop, its size being checked by the thumbnail test below.
    const auto portraits = ParseJson(P().Get(web, "/user/book/imagelist?type=0").body);
    for (const auto& image : portraits["data"].GetArray()) {
        EXPECT_EQ(image["type"].GetInt(), 0);
    }
}

// For each image kind, every listed fid must download both as itself and as fid + "_1", both
// beginning with the kind's magic bytes and the thumbnail strictly smaller than the picture.
TEST_F(YarnlyLocalTest, CoverPicturesComeWithThumbnails) {
    const int web = P().GetPorts().web;
    const int file = P().GetPorts().file;
    const struct {
        int type;
        std::size_t minimum;
        const char* magic; // of both the picture and its thumbnail
    } kinds[] = {{1, 12, "\xff\xd8\xff"}, {0, 6, "\x89PNG"}};
    for (const auto& kind : kinds) {
        const auto list =
            ParseJson(P().Get(web, "/user/book/imagelist?type=" + std::to_string(kind.type)).body);
        ASSERT_TRUE(list.IsObject());
        ASSERT_GE(list["data"].Size(), kind.minimum) << "type " << kind.type;
        for (const auto& image : list["data"].GetArray()) {
            const std::string fid = image["fid"].GetString();
            const auto picture = P().Get(file, Slash(fid));
            const auto thumbnail = P().Get(file, Slash(fid + "_1"));
            ASSERT_EQ(picture.status, 200) << fid;
            ASSERT_EQ(thumbnail.status, 200) << fid << "_1";
            // rfind(magic, 0) returns 0 exactly when the body begins with magic and npos
            // otherwise.
            EXPECT_EQ(picture.body.rfind(kind.magic, 0), 0u) << fid;
            EXPECT_EQ(thumbnail.body.rfind(kind.magic, 0), 0u) << fid << "_1";
            EXPECT_LT(thumbnail.body.size(), picture.body.size()) << fid;
        }
    }
}

TEST_F(YarnlyLocalTest, FileServerUploadsTwoFilesUnderOneFidAndServesThem) {
    const int file = P().GetPorts().file;
    // count=2 asks for room for two files under one fid: the fid itself and fid + "_1", which the
    // loop below uploads in turn.
    const auto assign = ParseJson(P().Get(file, "/dir/assign?count=2").body);
    ASSERT_TRUE(assign.IsObject());
    EXPECT_EQ(assign["count"].GetInt(), 2);
    EXPECT_TRUE(assign["url"].IsString() && assign["publicUrl"].IsString());
    const std::string fid = assign["fid"].GetString();

    httplib::Client client(P().Host(), file);
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? fid : fid + "_1";
        // The NUL is appended through std::string(1, '\0') because a literal would end there, so
        // the round trip must keep binary bytes whole.
        const std::string content = "picture " + std::to_string(i) + std::string(1, '\0') + "end";
        // Each item is field name, content, file name and an empty content type.
        httplib::MultipartFormDataItems items = {{"uploadfile", content, "uploadfile", ""}};
        const auto result = client.Post(Slash(name).c_str(), items);
        ASSERT_TRUE(result);
        const auto reply = ParseJson(result->body);
        EXPECT_STREQ(reply["errcode"].GetString(), "0");
        EXPECT_STREQ(reply["fid"].GetString(), name.c_str());
        EXPECT_TRUE(reply["fileName"].IsString() && reply["fileUrl"].IsString());
        // The reported size counts the NUL: "picture 0" (9 bytes) + 1 + "end" (3) gives 13.
        EXPECT_EQ(reply["size"].GetInt64(), static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(P().Get(file, Slash(name)).body, content);
    }
    // Uploads to a name never assigned, or twice to one name, are refused.
    httplib::MultipartFormDataItems items = {{"uploadfile", "x", "uploadfile", ""}};
    // fid + "_2" lies past the two names the assignment covered, and the second post repeats an
    // upload to fid; both must answer a non-zero errcode.
    EXPECT_STRNE(
        ParseJson(client.Post(Slash(fid + "_2").c_str(), items)->body)["errcode"].GetString(), "0");
    EXPECT_STRNE(ParseJson(client.Post(Slash(fid).c_str(), items)->body)["errcode"].GetString(),
                 "0");
    // The refused re-upload of "x" left the first content in place.
    EXPECT_EQ(P().Get(file, Slash(fid)).body.compare(0, 9, "picture 0"), 0);
}

TEST_F(YarnlyLocalTest, PathTricksNeverReachTheFileSystem) {
    const int file = P().GetPorts().file;
    // Plain and percent-encoded ".." forms, a climb after a fid-shaped prefix, and a bare name
    // that lives in the data folder; each must give 404 and no key text in the body.
    for (const char* path : {"/../yarnly.db", "/..%2Fyarnly.db", "/%2e%2e/admin-token",
                             "/files/../private.pem", "/1,0123456789/../../private.pem",
                             "/1,0123456789%2F..%2F..%2Fprivate.pem", "/admin-token"}) {
        const auto reply = P().Get(file, path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body.find("PRIVATE KEY"), std::string::npos) << path;
    }
    httplib::Client client(P().Host(), file);
    httplib::MultipartFormDataItems items = {{"uploadfile", "x", "uploadfile", ""}};
    // An encoded ".." upload must be refused and must create no file beside the data folder, where
    // the existence check looks.
    const auto result = client.Post("/..%2F..%2Fevil", items);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_FALSE(std::filesystem::exists(P().DataDir().parent_path() / "evil"));
}

TEST_F(YarnlyLocalTest, OversizedBodiesAreRefused) {
    httplib::Client client(P().Host(), P().GetPorts().web);
    // 2 << 20 is 2 MiB of 'a', which the web service must refuse with 413 instead of reading the
    // form.
    const auto result = client.Post("/book/h5/userlogin/weixin/pc", std::string(2 << 20, 'a'),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
}

TEST_F(YarnlyLocalTest, WeixinStandInLeadsToTheAddressTheLoginDialogWatches) {
    const int web = P().GetPorts().web;
    // Plays the browser: fetch the page, keep its cookie and hidden page value, confirm, follow
    // the redirect's code through the token exchange, then post the login form.
    httplib::Client client(P().Host(), web);
    const auto page = client.Get("/book/h5/weixin/loginweb");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("确认登录"), std::string::npos);
    // What the browser keeps and sends back: the cookie and the page value.
    std::smatch cookie;
    const std::string setCookie = page->get_header_value("Set-Cookie");
    // The cookie value must be exactly 32 lowercase hex characters, and the cookie HttpOnly.
    ASSERT_TRUE(std::regex_search(setCookie, cookie, std::regex("yarnly_wx=([0-9a-f]{32})")))
        << setCookie;
    EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
    std::smatch value;
    ASSERT_TRUE(
        std::regex_search(page->body, value, std::regex("name=\"page\" value=\"([0-9a-f]{32})\"")));
    // Confirmation needs the cookie and a matching page value together; each refused case drops
    // one or sends a different page value and must get 403.
    const httplib::Headers browser = {{"Cookie", "yarnly_wx=" + cookie[1].str()}};
    const std::string confirmPath =
        "/book/h5/weixin/confirm?nickname=%E5%B0%8F%E7%BA%A2&page=" + value[1].str();
    const struct {
        const char* name;
        std::string path;
        httplib::Headers headers;
    } refused[] = {
        {"no cookie", confirmPath, {}},
        {"no page value", "/book/h5/weixin/confirm?nickname=%E5%B0%8F%E7%BA%A2", browser},
        {"another page value",
         "/book/h5/weixin/confirm?nickname=%E5%B0%8F%E7%BA%A2&page=" + std::string(32, 'a'),
         browser},
    };
    for (const auto& c : refused) {
        const auto reply = client.Get(c.path, c.headers);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, 403) << c.name;
    }
    const auto confirm = client.Get(confirmPath, browser);
    ASSERT_TRUE(confirm);
    ASSERT_EQ(confirm->status, 302);
    const std::string location = confirm->get_header_value("Location");
    ASSERT_NE(location.find("bookh5/loginweixinpc"), std::string::npos) << location;
    // The code lies between "code=" and "&state=": with codeAt 10 and stateAt 19, substr(15, 4)
    // takes the four characters between them.
    const auto codeAt = location.find("code=");
    const auto stateAt = location.find("&state=");
    ASSERT_TRUE(codeAt != std::string::npos && stateAt != std::string::npos && codeAt < stateAt);
    const std::string code = location.substr(codeAt + 5, stateAt - codeAt - 5);

    // A code exchanges once: the first call answers access_token, the second with the same code an
    // int errcode.
    const auto exchange = ParseJson(P().Get(web, "/book/h5/weixin/oauth2?code=" + code +
                                                     "&grant_type=authorization_code&flag=web")
                                        .body);
    ASSERT_TRUE(exchange.IsObject());
    ASSERT_TRUE(exchange.HasMember("access_token")) << "no errcode for a fresh code";
    const auto reused = ParseJson(P().Get(web, "/book/h5/weixin/oauth2?code=" + code +
                                                   "&grant_type=authorization_code&flag=web")
                                      .body);
    EXPECT_TRUE(reused["errcode"].IsInt());

    // The form carries the openid, access_token and unionid from the exchange and the redirect's
    // code as verifycode; a successful login answers a 32-character token.
    httplib::MultipartFormDataItems form = {
        {"cellphone", "+8613000000000", "", ""},
        {"nickname", "小红", "", ""},
        {"openid", exchange["openid"].GetString(), "", ""},
        {"opentoken", exchange["access_token"].GetString(), "", ""},
        {"ostype", "3", "", ""},
        {"pid", "v_ovad", "", ""},
        {"skip", "1", "", ""},
        {"unionid", exchange["unionid"].GetString(), "", ""},
        {"verifycode", code, "", ""},
    };
    const auto login = client.Post("/book/h5/userlogin/weixin/pc", form);
    ASSERT_TRUE(login);
    const auto reply = ParseJson(login->body);
    ASSERT_TRUE(reply["result"].GetBool()) << login->body;
    for (const char* key : {"account", "token", "nickname", "cover"}) {
        EXPECT_TRUE(reply[key].IsString()) << key;
    }
    EXPECT_TRUE(reply["gender"].IsInt());
    EXPECT_EQ(std::string(reply["token"].GetString()).size(), 32u);
}

TEST_F(YarnlyLocalTest, EditorsSideNeedsItsToken) {
    httplib::Client client(P().Host(), P().GetPorts().admin);
    // Posts with no X-Admin-Token header and with a wrong one must both get 403, while AdminGet,
    // sending the fixture's token, gets 200.
    for (const auto& headers : {httplib::Headers{}, httplib::Headers{{"X-Admin-Token", "wrong"}}}) {
        const auto result = client.Post("/admin/message", headers, "account=x&title=y",
                                        "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
    }
    EXPECT_EQ(P().AdminGet("/admin/status").status, 200);
    // A non-numeric book id gives 400 with ok false.
    const auto missing = P().AdminPost("/admin/review/pass", {{"book", "abc"}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_FALSE(ParseJson(missing.body)["ok"].GetBool());
}

TEST_F(YarnlyLocalTest, EditorsSideContentAndCatalogueRoutesRefuseBadRequests) {
    struct Case {
        const char* name;
        bool post;
        const char* path;
        testkit::PlatformFixture::Params params;
        int status;
    };
    // Unknown book ids give 404 on read and on write; a catalogue name outside the accepted set,
    // including one shaped like SQL, gives 400, and every refusal answers ok false.
    const Case cases[] = {
        {"UnknownBook", false, "/admin/book/content", {{"id", "987654321"}}, 404},
        {"UnknownBookToWrite",
         true,
         "/admin/book/content",
         {{"book", "987654321"}, {"xml", "x"}},
         404},
        {"UnknownCatalogue", true, "/admin/catalogue/clear", {{"catalogue", "users"}}, 400},
        {"CatalogueNamedLikeSql",
         true,
         "/admin/catalogue/clear",
         {{"catalogue", "labels; DROP TABLE books"}},
         400},
    };
    for (const Case& c : cases) {
        const auto reply =
            c.post ? P().AdminPost(c.path, c.params) : P().AdminGet(c.path, c.params);
        EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.body;
        EXPECT_FALSE(ParseJson(reply.body)["ok"].GetBool()) << c.name;
    }
    // The refused catalogue name emptied nothing.
    EXPECT_FALSE(
        ParseJson(P().Get(P().GetPorts().web, "/user/book/labellist").body)["data"].Empty());
}

TEST_F(YarnlyLocalTest, UpgradeAndAnnouncementAsTheEditorReadsThem) {
    const std::string package = "#!/bin/sh\necho upgraded\n";
    httplib::Client admin(P().Host(), P().GetPorts().admin);
    // Publishes a package through the admin multipart form with version, force flag and version
    // range; the editor's upgrade query must then describe it, and its fid must download to the
    // same bytes, whose MD5 and size it reports.
    httplib::MultipartFormDataItems items = {{"package", package, "setup.sh", ""},
                                             {"version", "1.0.0.120", "", ""},
                                             {"force", "0", "", ""},
                                             {"fromver", "1.0.0.100", "", ""},
                                             {"tover", "1.0.0.119", "", ""},
                                             {"changelog", "修复了一些问题", "", ""}};
    const auto published =
        admin.Post("/admin/upgrade", {{"X-Admin-Token", P().AdminToken()}}, items);
    ASSERT_TRUE(published && published->status == 200) << (published ? published->body : "");
    const auto upgrade = ParseJson(P().Get(P().GetPorts().web, "/editer/upgrade").body);
    ASSERT_TRUE(upgrade["result"].GetBool());
    const auto& data = upgrade["data"];
    for (const char* key : {"version", "fid", "fromver", "tover", "md5", "changelog"}) {
        EXPECT_TRUE(data[key].IsString()) << key;
    }
    EXPECT_TRUE(data["force"].IsInt() && data["size"].IsInt());
    EXPECT_STREQ(data["version"].GetString(), "1.0.0.120");
    const auto downloaded = P().Get(P().GetPorts().file, Slash(data["fid"].GetString())).body;
    EXPECT_EQ(downloaded, package);
    EXPECT_EQ(core::Md5Hex(downloaded), data["md5"].GetString());
    EXPECT_EQ(data["size"].GetInt(), static_cast<int>(package.size()));

    // The notice check answers result 0 with no announcement, 1 with a url once one is posted, and
    // 0 again after clear, so later tests meet no announcement.
    const std::string query = "/publish/judgenotice?ostype=4&pid=&version=1.2";
    EXPECT_EQ(ParseJson(P().Get(P().GetPorts().announcement, query).body)["result"].GetInt(), 0);
    ASSERT_EQ(
        P().AdminPost("/admin/announcement", {{"title", "维护通知"}, {"body", "今晚维护"}}).status,
        200);
    const auto notice = ParseJson(P().Get(P().GetPorts().announcement, query).body);
    ASSERT_EQ(notice["result"].GetInt(), 1);
    const std::string url = notice["url"].GetString();
    const auto path = url.substr(url.find('/', 7));
    EXPECT_NE(P().Get(P().GetPorts().web, path).body.find("今晚维护"), std::string::npos);
    ASSERT_EQ(P().AdminPost("/admin/announcement/clear").status, 200);
    EXPECT_EQ(ParseJson(P().Get(P().GetPorts().announcement, query).body)["result"].GetInt(), 0);
}

TEST_F(YarnlyLocalTest, ClientLogsAndUsageEventsAreKeptForReadBack) {
    httplib::Client log(P().Host(), P().GetPorts().log);
    httplib::MultipartFormDataItems upload = {{"appversion", "1.0.0.118", "", ""},
                                              {"phonecode", "windows", "", ""},
                                              {"system", "windows", "", ""},
                                              {"file", "crash report", "../../evil.dmp", ""}};
    // The upload names its file "../../evil.dmp"; isok must be true and the stored copy must hold
    // the content under a name of the server's choosing.
    const auto accepted = log.Post("/clientlog", upload);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(ParseJson(accepted->body)["isok"].GetBool());
    const auto logs = ParseJson(P().AdminGet("/admin/clientlogs").body);
    ASSERT_GE(logs["logs"].Size(), 1u);
    // The last entry of the admin list is taken as this upload.
    const std::string stored = logs["logs"][logs["logs"].Size() - 1]["file"].GetString();
    EXPECT_EQ(testkit::ReadText(stored), "crash report");
    EXPECT_EQ(stored.find("evil"), std::string::npos) << "the client's file name is not used";

    // The event's data string must come back byte for byte under type pcaction, as the last
    // analytics event.
    const std::string data = R"({"account":"","tag":"btn_open","visitor":"1"})";
    const auto event =
        log.Post("/analysislog", httplib::Params{{"type", "pcaction"}, {"data", data}});
    ASSERT_TRUE(event && event->status == 200);
    const auto events = ParseJson(P().AdminGet("/admin/analytics").body);
    const auto& last = events["events"][events["events"].Size() - 1];
    EXPECT_STREQ(last["type"].GetString(), "pcaction");
    EXPECT_EQ(last["data"].GetString(), data);
}

TEST(YarnlyLocalFaults, DropsDelaysStatusesAndStoppedServices) {
    // Its own platform, since faults change how services answer later requests.
    PlatformFixture platform;
    ASSERT_TRUE(platform.Start());
    const int web = platform.GetPorts().web;
    auto fault = [&platform](PlatformFixture::Params params) {
        EXPECT_EQ(platform.AdminPost("/admin/fault", params).status, 200);
    };

    // drop=1 cuts one reply: status 0 is httplib getting no response, and the next request is
    // served normally.
    fault({{"service", "web"}, {"drop", "1"}});
    EXPECT_EQ(platform.Get(web, "/user/book/labellist").status, 0) << "dropped mid-reply";
    EXPECT_EQ(platform.Get(web, "/user/book/labellist").status, 200) << "only one drop";

    // result_code lasts over requests: the 503 still holds after the gate is stopped.
    fault({{"service", "web"}, {"result_code", "503"}});
    EXPECT_EQ(platform.Get(web, "/user/book/labellist").status, 503);

    // stopped leaves the gate port answering nothing, status 0, while the web fault stays as it
    // was.
    fault({{"service", "gate"}, {"stopped", "1"}});
    EXPECT_EQ(platform.Get(platform.GetPorts().gate, "/server/list").status, 0);
    EXPECT_EQ(platform.Get(web, "/user/book/labellist").status, 503) << "others unchanged";

    // Clearing restores every service on the same ports; an unknown service name gives 400.
    ASSERT_EQ(platform.AdminPost("/admin/fault/clear").status, 200);
    EXPECT_EQ(platform.Get(platform.GetPorts().gate, "/server/list").status, 200)
        << "the same port serves again";
    EXPECT_EQ(platform.Get(web, "/user/book/labellist").status, 200);
    EXPECT_EQ(platform.AdminPost("/admin/fault", {{"service", "nonsense"}}).status, 400);
}

TEST(YarnlyLocalLifecycle, ARestartKeepsEverythingAndSignalsEndItCleanly) {
    testkit::TempDir dir;
    // The data folder sits in a TempDir this test owns, so Restart finds the same files.
    PlatformFixture platform(dir.Path() / "data");
    ASSERT_TRUE(platform.Start());
    const std::string pem = platform.PublicPem();
    const std::string password = platform.DemoPassword();
    EXPECT_EQ(platform.DemoAccount(), "+8613800138000");
    EXPECT_EQ(password.size(), 12u);
    // private.pem must not be readable by others.
    EXPECT_EQ(std::filesystem::status(dir.Path() / "data" / "private.pem").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    // Creates an account with a SQL-shaped nickname, a message for it and an uploaded file, to
    // check after Restart that each was kept.
    ASSERT_EQ(platform
                  .AdminPost("/admin/account", {{"account", "+8613600000001"},
                                                {"password", "pw123456"},
                                                {"nickname", "'; DROP TABLE accounts; --"}})
                  .status,
              200);
    const auto message = platform.AdminPost(
        "/admin/message", {{"account", "+8613600000001"}, {"title", "欢迎"}, {"content", "你好"}});
    ASSERT_EQ(message.status, 200);
    const auto assign = ParseJson(platform.Get(platform.GetPorts().file, "/dir/assign").body);
    const std::string fid = assign["fid"].GetString();
    httplib::Client client(platform.Host(), platform.GetPorts().file);
    httplib::MultipartFormDataItems items = {{"uploadfile", "kept", "uploadfile", ""}};
    ASSERT_TRUE(client.Post(Slash(fid).c_str(), items));

    ASSERT_TRUE(platform.Restart());
    EXPECT_EQ(platform.PublicPem(), pem) << "the key pair is made once";
    EXPECT_EQ(platform.DemoPassword(), password);
    EXPECT_EQ(platform.Get(platform.GetPorts().file, Slash(fid)).body, "kept");
    // Creating the same account again gives 409, showing it survived.
    EXPECT_EQ(
        platform.AdminPost("/admin/account", {{"account", "+8613600000001"}, {"password", "other"}})
            .status,
        409)
        << "the account survived";
    const auto labels =
        ParseJson(platform.Get(platform.GetPorts().web, "/user/book/labellist").body);
    EXPECT_EQ(labels["data"].Size(), 10u) << "seeded once, not twice";

    // SIGINT ends it with status 0, like SIGTERM.
    ::kill(platform.Pid(), SIGINT);
    int status = 0;
    // waitpid returns the pid only for a child of this process, so the assertion also requires the
    // fixture to have started the platform as one.
    ASSERT_EQ(::waitpid(platform.Pid(), &status, 0), platform.Pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// status stays -1 when the pipe cannot be opened or the program did not exit normally.
struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs the program through the shell with stderr discarded, collecting stdout in 4096-byte reads
// until EOF; args is shell text, so callers quote paths themselves.
CommandRun RunCommand(const std::string& args) {
    CommandRun run;
    const std::string command =
        PlatformFixture::ProgramPath().string() + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status; WEXITSTATUS takes the exit code, e.g. exit(2) gives 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(YarnlyLocalCommandLine, PrintsItsConfigurationAndRefusesBadArguments) {
    testkit::TempDir dir;
    // Wraps the path in single quotes so the shell passes it as one word.
    std::string data(1, '\'');
    data += (dir.Path() / "d").string();
    data += '\'';
    const auto pem = RunCommand("--data " + data + " --print-public-pem");
    EXPECT_EQ(pem.status, 0);
    EXPECT_EQ(pem.out.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    // A second run on the same folder prints the same key, so the key pair is kept there.
    EXPECT_EQ(RunCommand("--data " + data + " --print-public-pem").out, pem.out);

    // With base port 30000 the gate is on 30000 and the announcement service on 30006.
    const auto xml = RunCommand("--ports 30000 --print-server-xml");
    EXPECT_EQ(xml.status, 0);
    EXPECT_NE(xml.out.find("<gate ip=\"127.0.0.1\" port=\"30000\""), std::string::npos) << xml.out;
    const auto notice = RunCommand("--ports 30000 --print-announcement-xml");
    EXPECT_NE(notice.out.find("port=\"30006\""), std::string::npos) << notice.out;

    // Each must exit with 2: no arguments, --data without value, a port above 65535 or not a
    // number, an unknown flag, and --parent missing, zero or not a number.
    for (const char* bad :
         {"", "--data", "--ports 70000 --data x", "--ports abc --data x", "--frobnicate",
          "--data x --parent", "--data x --parent 0", "--data x --parent me"}) {
        EXPECT_EQ(RunCommand(bad).status, 2) << bad;
    }
}

// A test process that dies (a signal, a time-out) takes its platform with
// it, and the next test program removes the temp folder it left. The dying
// process is this program running the disabled test below.
TEST(PlatformOrphan, APlatformEndsWithTheTestProcessThatStartedIt) {
    testkit::TempDir dir;
    const std::filesystem::path report = dir.Path() / "report";
    // Starts this binary in the background through the shell, selecting only the disabled test and
    // passing the report path in the environment; "echo $!" prints the background pid, read back
    // as tester.
    const std::string command = "TALELOOM_ORPHAN_REPORT='" + report.string() + "' '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=PlatformOrphan.DISABLED_StartsAPlatformAndWaits "
                                ">/dev/null 2>&1 & echo $!";
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    pid_t tester = 0;
    ASSERT_EQ(std::fscanf(shell, "%d", &tester), 1);
    ::pclose(shell);

    // The report holds the platform's pid and its data folder once it runs.
    pid_t platformPid = 0;
    std::string dataDir;
    // Polls up to 600 times at 50 ms, about 30 s; an empty or partly written report leaves
    // platformPid 0 and the loop waits on.
    for (int i = 0; i < 600 && platformPid == 0; ++i) {
        std::istringstream in(testkit::ReadText(report));
        in >> platformPid >> dataDir;
        if (platformPid == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_GT(platformPid, 0) << "the platform did not start";
    // SIGKILL gives the tester no chance to run its own teardown, so the platform must end without
    // being told to.
    ASSERT_EQ(::kill(tester, SIGKILL), 0);

    // Gone, or a zombie nobody has reaped yet: either way it runs no more.
    auto running = [platformPid] {
        // The command name in /proc/<pid>/stat is parenthesised and may hold spaces, so the state
        // letter is taken two characters after the last ')'; no ')' counts as not running.
        const std::string stat =
            testkit::ReadText("/proc/" + std::to_string(platformPid) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    bool ended = false;
    // Waits up to 400 × 50 ms, about 20 s.
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = !running();
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(ended) << "the platform outlived its test process";
    // Kills it so a failed run leaves no process behind.
    if (!ended) {
        ::kill(platformPid, SIGKILL);
    }
    // The data folder's parent is the temp folder the platform was given.
    const std::filesystem::path left = std::filesystem::path(dataDir).parent_path();
    ASSERT_FALSE(dataDir.empty());
    // (Another test program starting meanwhile may have removed it already.)
    testkit::RemoveStaleTempDirs();
    EXPECT_FALSE(std::filesystem::exists(left)) << "its temp folder is removed afterwards";
}

// The process the test above kills: starts a platform, reports it, waits.
TEST(PlatformOrphan, DISABLED_StartsAPlatformAndWaits) {
    // The report path comes from the parent test; run by itself this test fails here.
    const char* report = std::getenv("TALELOOM_ORPHAN_REPORT");
    ASSERT_NE(report, nullptr);
    PlatformFixture platform;
    ASSERT_TRUE(platform.Start());
    // Writes "pid datadir" on one line, the order the parent reads back with >>.
    testkit::WriteText(report,
                       std::to_string(platform.Pid()) + " " + platform.DataDir().string() + "\n");
    // Sleeps past the parent's waits of about 30 s, so the parent's SIGKILL ends it first.
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

} // namespace
