/*
 * Registers the HTTP routes of the platform's services on a cpp-httplib server, one Install
 * function per service: the gate lists service ports, the web service serves catalogues, book
 * details, upgrade and announcement pages and the Weixin login pages, the file service assigns ids
 * and stores and serves uploads, and the log service takes client logs and events. Every handler
 * captures the Platform by reference, so the Platform must outlive the server. Replies are JSON
 * built with JsonWriter and SendJson, or HTML wrapped by Page. Refusals are written to RefusalLog,
 * and per-address quotas are spent before any stored work is done.
 */
#include "platform/HttpRoutes.h"

#include "book/FileAccess.h"
#include "platform/JsonWriter.h"
#include "platform/Platform.h"
#include "platform/RefusalLog.h"
#include "platform/SecureRandom.h"
#include "support/core/Utf8.h"

#include <charconv>
#include <httplib.h>

namespace platform {

namespace {

// Content types for the two reply kinds; both name UTF-8 because the texts carry Chinese
// characters.
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Accepts only a whole base-10 integer: "", " 12", "+5" and out-of-range values all fail. On a
// partial match such as "12a", std::from_chars has already set value to 12 when false is returned,
// so callers that ignore the result still see that number.
bool ParseInt(const std::string& text, std::int64_t& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty check sits after the parse; from_chars reports an error on empty input anyway, so
    // the order does not change the result.
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Escapes the five characters that matter in element text and in quoted attribute values, so the
// result may go in either; other bytes, multibyte UTF-8 included, pass through unchanged. Example:
// "a<b&'c" becomes "a&lt;b&amp;&#39;c".
std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only the title is escaped here; body is inserted as given, so any caller putting outside text
// into body must escape it first, as the notice route does.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title><style>body{font-family:sans-serif;background:#f4f5f7;margin:0;padding:24px;"
           "color:#333}.box{max-width:420px;margin:0 auto;background:#fff;border-radius:8px;"
           "padding:24px;text-align:center;box-shadow:0 1px 4px rgba(0,0,0,.1)}"
           "button{background:#1aad19;color:#fff;border:0;border-radius:4px;padding:10px 32px;"
           "font-size:16px}input{padding:6px;font-size:14px;width:60%}</style></head><body>"
           "<div class=\"box\">" +
           body + "</div></body></html>\n";
}

// A square of cells standing in for the QR code: decoration only.
std::string QrPicture(const std::string& seed) {
    // Draws a 25 by 25 grid of cells in a 200 pixel square, so each cell is 8 pixels. seed must
    // not be empty because cells index it modulo its size; the only caller passes a fresh
    // SecureRandom::Hex(8), so the picture changes on every load.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" "
                      "viewBox=\"0 0 25 25\"><rect width=\"25\" height=\"25\" fill=\"#fff\"/>";
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            // The three 7 by 7 corner squares are top-left, top-right (x above 17) and bottom-left
            // (y above 17); the bottom-right has none.
            const bool corner = (x < 7 && y < 7) || (x > 17 && y < 7) || (x < 7 && y > 17);
            // Inside a corner, a cell is on when it lies on row or column 0 or 6 of that corner,
            // or in the 3 by 3 block at 2 to 4. Example: x = 20 gives 20 % 6 = 2, inside the
            // block. Elsewhere a cell is on when the seed character at (7x + 3y) mod size, plus
            // x·y, is divisible by 3.
            const bool on = corner ? (x % 6 == 0 || y % 6 == 0 ||
                                      (x % 6 > 1 && x % 6 < 5 && y % 6 > 1 && y % 6 < 5))
                                   : ((seed[(x * 7 + y * 3) % seed.size()] + x * y) % 3 == 0);
            // Clears local row and column 6 of each corner, with the corner's local coordinate
            // taken as x - 18 or y - 18 on the far side. Only row and column 0 and the inner block
            // are drawn.
            if (on && !(corner && ((x > 17 ? x - 18 : x) == 6 || (y > 17 ? y - 18 : y) == 6))) {
                svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"1\" height=\"1\"/>";
            }
        }
    }
    return svg + "</svg>";
}

// Status defaults to 200; most routes report failure inside the JSON and keep 200.
void SendJson(httplib::Response& res, const JsonWriter& json, int status = 200) {
    res.status = status;
    res.set_content(json.Text(), kJson);
}

// Failure in the result/err/data envelope: always status 200, result false and an empty data
// array, so clients read the outcome from the body.
void SendEnvelopeError(httplib::Response& res, const std::string& error) {
    JsonWriter json;
    json.StartObject()
        .Field("result", false)
        .Field("err", error)
        .Key("data")
        .StartArray()
        .EndArray()
        .EndObject();
    SendJson(res, json);
}

// The cookie name shared by the page that sets it and WeixinCookie, which reads it back.
constexpr const char* kWeixinCookie = "yarnly_wx";

// The stand-in's cookie from the request; empty unless it has the form the
// page gives out.
std::string WeixinCookie(const httplib::Request& req) {
    const std::string header = req.get_header_value("Cookie");
    const std::string prefix = std::string(kWeixinCookie) + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        // Skips the separator and the spaces after it; a name that merely begins with the prefix,
        // such as "yarnly_wxx=", does not match because the '=' is part of the prefix.
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) {
            ++at;
        }
        // end is exclusive and becomes the header's size when no ';' follows, so the last piece is
        // read to the end.
        const std::size_t end = std::min(header.find(';', at), header.size());
        if (header.compare(at, prefix.size(), prefix) == 0) {
            const std::string value = header.substr(at + prefix.size(), end - at - prefix.size());
            const bool hex = value.size() == 32 &&
                             value.find_first_not_of("0123456789abcdef") == std::string::npos;
            return hex ? value : std::string();
        }
        // Moving to end leaves at on the ';', which the skip loop steps over on the next pass.
        at = end;
    }
    return {};
}

// Sniffs the type from leading signature bytes. The first match wins, and anything else is
// application/octet-stream.
const char* ContentTypeOf(const std::string& bytes) {
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return "image/png";
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0) {
        return "image/jpeg";
    }
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0) {
        return "application/zip";
    }
    // Only bytes 8 to 11 are compared here; the first four bytes are not checked.
    if (bytes.size() >= 12 && bytes.compare(8, 4, "WAVE") == 0) {
        return "audio/wav";
    }
    return "application/octet-stream";
}

} // namespace

// A multipart part wins over a query or urlencoded parameter with the same name. A missing field
// gives the same empty string as an empty one.
std::string HttpRoutes::FormValue(const httplib::Request& request, const std::string& name) {
    if (request.has_file(name)) {
        return request.get_file_value(name).content;
    }
    if (request.has_param(name)) {
        return request.get_param_value(name);
    }
    return {};
}

// kEntries maps the numeric type codes clients use to ServiceKind. It is static, so the lambdas
// can use it without capturing it. A service whose port is zero or below is left out of the list
// and counts as unknown in /server/request.
void HttpRoutes::InstallGate(httplib::Server& server, Platform& platform) {
    struct Entry {
        int type;
        ServiceKind kind;
    };
    static const Entry kEntries[] = {{0, ServiceKind::Login},
                                     {1, ServiceKind::Main},
                                     {5, ServiceKind::File},
                                     {11, ServiceKind::Log},
                                     {23, ServiceKind::Web}};
    // Returns a bare JSON array of type, ip and port objects, in table order.
    server.Get("/server/list", [&platform](const httplib::Request&, httplib::Response& res) {
        JsonWriter json;
        json.StartArray();
        for (const auto& entry : kEntries) {
            const int port = platform.Ports().Of(entry.kind);
            if (port > 0) {
                json.StartObject()
                    .Field("type", entry.type)
                    .Field("ip", platform.Host())
                    .Field("port", port)
                    .EndObject();
            }
        }
        json.EndArray();
        SendJson(res, json);
    });
    server.Get("/server/request", [&platform](const httplib::Request& req, httplib::Response& res) {
        // A missing or malformed type leaves -1, which no entry has, so the route answers 404.
        // Because ParseInt's result is ignored, "5x" is taken as 5.
        std::int64_t type = -1;
        ParseInt(req.get_param_value("type"), type);
        for (const auto& entry : kEntries) {
            const int port = platform.Ports().Of(entry.kind);
            if (entry.type == type && port > 0) {
                JsonWriter json;
                json.StartObject()
                    .Field("type", entry.type)
                    .Field("ip", platform.Host())
                    .Field("port", port)
                    .EndObject();
                SendJson(res, json);
                return;
            }
        }
        JsonWriter json;
        json.StartObject().Field("error", "unknown server type").EndObject();
        SendJson(res, json, 404);
    });
}

void HttpRoutes::InstallWeb(httplib::Server& server, Platform& platform) {
    server.Get(
        "/user/book/labellist", [&platform](const httplib::Request&, httplib::Response& res) {
            JsonWriter json;
            json.StartObject().Field("result", true).Field("err", "").Key("data").StartArray();
            for (const auto& label : platform.Catalogues().Labels()) {
                json.StartObject().Field("id", label.id).Field("label", label.label).EndObject();
            }
            json.EndArray().EndObject();
            SendJson(res, json);
        });
    server.Get(
        "/user/book/stylelist", [&platform](const httplib::Request&, httplib::Response& res) {
            JsonWriter json;
            json.StartObject().Field("result", true).Field("err", "").Key("data").StartArray();
            for (const auto& style : platform.Catalogues().Styles()) {
                json.StartObject()
                    .Field("id", style.id)
                    .Field("name", style.name)
                    .Field("fid", style.fid)
                    .Field("desc", style.desc)
                    .EndObject();
            }
            json.EndArray().EndObject();
            SendJson(res, json);
        });
    server.Get(
        "/user/book/musiclist", [&platform](const httplib::Request&, httplib::Response& res) {
            JsonWriter json;
            json.StartObject().Field("result", true).Field("err", "").Key("data").StartArray();
            for (const auto& music : platform.Catalogues().MusicList()) {
                json.StartObject()
                    .Field("id", music.id)
                    .Field("name", music.name)
                    .Field("fid", music.fid)
                    .Field("group", music.group)
                    .Field("version", music.version)
                    .EndObject();
            }
            json.EndArray().EndObject();
            SendJson(res, json);
        });
    server.Get(
        "/user/book/imagelist", [&platform](const httplib::Request& req, httplib::Response& res) {
            std::int64_t type = -1;
            // An absent type passes -1 to Images; a present but malformed one is refused in the
            // error envelope with status 200.
            if (req.has_param("type") && !ParseInt(req.get_param_value("type"), type)) {
                SendEnvelopeError(res, "type无效");
                return;
            }
            JsonWriter json;
            json.StartObject().Field("result", true).Field("err", "").Key("data").StartArray();
            for (const auto& image : platform.Catalogues().Images(static_cast<int>(type))) {
                json.StartObject().Field("type", image.type).Field("fid", image.fid).EndObject();
            }
            json.EndArray().EndObject();
            SendJson(res, json);
        });
    server.Get(
        "/book/h5/getbookdetail", [&platform](const httplib::Request& req, httplib::Response& res) {
            // id stays -1 unless a whole, non-negative integer is given, so a missing, malformed
            // or negative id reaches the not-published reply without a lookup. This route uses the
            // keys error and detail, not err and data.
            std::int64_t id = -1;
            JsonWriter json;
            std::optional<BookService::PublishedDetail> detail;
            if (ParseInt(req.get_param_value("id"), id) && id >= 0) {
                detail = platform.Books().GetPublishedDetail(id);
            }
            if (!detail) {
                // The envelope always carries its payload member, refusals too.
                json.StartObject()
                    .Field("result", false)
                    .Field("error", "书籍不存在或尚未发布")
                    .Key("detail")
                    .StartObject()
                    .EndObject()
                    .EndObject();
                SendJson(res, json);
                return;
            }
            const BookRecord& r = detail->record;
            json.StartObject().Field("result", true).Field("error", "").Key("detail").StartObject();
            json.Field("id", r.bookId)
                .Field("name", r.name)
                .Field("author", r.authorName)
                .Field("cover", r.cover)
                .Field("desc", r.description)
                .Field("label", r.label)
                .Field("style", r.style)
                .Field("version", static_cast<std::int64_t>(detail->version))
                .Field("compress", static_cast<int>(detail->compressed))
                .Field("EncryptPolicy", static_cast<int>(detail->encryptPolicy))
                .Field("cryptoid", detail->cryptoId)
                .Field("lastchapter", static_cast<std::int64_t>(detail->lastChapter))
                .Field("onlinestate", static_cast<int>(r.onlineState));
            json.EndObject().EndObject();
            SendJson(res, json);
        });
    server.Get("/editer/upgrade", [&platform](const httplib::Request&, httplib::Response& res) {
        const auto upgrade = platform.Notices().LatestUpgrade();
        JsonWriter json;
        // With no upgrade the reply still has status 200, carrying result false and an empty data
        // object.
        if (!upgrade) {
            json.StartObject()
                .Field("result", false)
                .Field("err", "没有可用的新版本")
                .Key("data")
                .StartObject()
                .EndObject()
                .EndObject();
            SendJson(res, json);
            return;
        }
        json.StartObject().Field("result", true).Field("err", "").Key("data").StartObject();
        json.Field("version", upgrade->version)
            .Field("fid", upgrade->fid)
            .Field("force", upgrade->force)
            .Field("fromver", upgrade->fromVersion)
            .Field("tover", upgrade->toVersion)
            .Field("md5", upgrade->md5)
            .Field("size", upgrade->size)
            .Field("changelog", upgrade->changelog);
        json.EndObject().EndObject();
        SendJson(res, json);
    });

    // WeChat stand-in: the page shown in place of the QR code. Confirming
    // leads, through a redirect, to the address the login dialog watches for.
    // The browser's cookie is its WeChat user and the page value is good for
    // one confirmation: both must come back with it.
    server.Get("/book/h5/weixin/loginweb", [&platform](const httplib::Request& req,
                                                       httplib::Response& res) {
        // The cookie the browser sent, possibly empty, goes to OpenPage, which returns the cookie
        // to set and the page value to embed. A failure gives an HTML page with status 500.
        const auto page = platform.Weixin().OpenPage(WeixinCookie(req));
        if (!page) {
            res.status = 500;
            res.set_content(Page("微信登录", "<p>登录失败，请重试</p>"), kHtml);
            return;
        }
        // The cookie's path limits it to the /book/h5/weixin routes, so loginweb and confirm
        // receive it, but the redirect target /bookh5/loginweixinpc does not. HttpOnly keeps page
        // scripts from reading it, and SameSite=Strict keeps other sites' requests from carrying
        // it.
        res.set_header("Set-Cookie", std::string(kWeixinCookie) + "=" + page->cookie +
                                         "; Path=/book/h5/weixin; Max-Age=" +
                                         std::to_string(WeixinService::kCookieLifetimeSeconds) +
                                         "; HttpOnly; SameSite=Strict");
        // no-store keeps caches from serving the page again with a page value already used.
        res.set_header("Cache-Control", "no-store");
        // The form submits by GET, so confirm reads page and nickname from the query string.
        const std::string body =
            "<h2>微信登录</h2>" + QrPicture(SecureRandom::Hex(8)) +
            "<p>本地平台：确认后即以本浏览器的微信用户登录</p>"
            "<form method=\"get\" action=\"/book/h5/weixin/confirm\">"
            "<input type=\"hidden\" name=\"page\" value=\"" +
            page->value +
            "\">"
            "<p><input name=\"nickname\" value=\"微信用户\" maxlength=\"32\"></p>"
            "<p><button type=\"submit\" id=\"confirm\">确认登录</button></p></form>";
        res.set_content(Page("微信登录", body), kHtml);
    });
    server.Get("/book/h5/weixin/confirm", [&platform](const httplib::Request& req,
                                                      httplib::Response& res) {
        std::string nickname = req.get_param_value("nickname");
        // An empty nickname, whether absent or cleared in the form, falls back to the default
        // shown in the form.
        if (nickname.empty()) {
            nickname = "微信用户";
        }
        // IssueCode gets the browser's cookie and the page value; an empty code means they did not
        // match a live page, and the refusal is logged and answered with 403.
        const std::string code =
            platform.Weixin().IssueCode(WeixinCookie(req), req.get_param_value("page"), nickname);
        if (code.empty()) {
            RefusalLog::Write("web", req.remote_addr, "GET /book/h5/weixin/confirm",
                              "no live page for this browser");
            res.status = 403;
            res.set_content(Page("微信登录", "<p>登录失败，请重试</p>"), kHtml);
            return;
        }
        // cpp-httplib's set_redirect answers 302 by default; the code and a fixed state value
        // travel in the target's query string.
        res.set_redirect("/bookh5/loginweixinpc?code=" + code + "&state=yarnly");
    });
    // A static page: the code is read from its address, not by the page itself.
    server.Get("/bookh5/loginweixinpc", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("微信登录", "<p>正在登录…</p>"), kHtml);
    });
    server.Get("/book/h5/weixin/oauth2", [&platform](const httplib::Request& req,
                                                     httplib::Response& res) {
        // ExchangeCode runs before grant_type is checked. Both failures give the same errcode
        // 40029 body with status 200.
        const auto exchange = platform.Weixin().ExchangeCode(req.get_param_value("code"));
        JsonWriter json;
        if (!exchange || req.get_param_value("grant_type") != "authorization_code") {
            json.StartObject().Field("errcode", 40029).Field("errmsg", "invalid code").EndObject();
        } else {
            json.StartObject()
                .Field("access_token", exchange->accessToken)
                .Field("expires_in", WeixinService::kTokenLifetimeSeconds)
                .Field("openid", exchange->openId)
                .Field("unionid", exchange->unionId)
                .Field("scope", "snsapi_login")
                .EndObject();
        }
        SendJson(res, json);
    });
    server.Post("/book/h5/userlogin/weixin/pc",
                [&platform](const httplib::Request& req, httplib::Response& res) {
                    // Fields are read with FormValue, so they may come as multipart parts or as
                    // urlencoded parameters.
                    WeixinService::LoginRequest request;
                    request.openId = FormValue(req, "openid");
                    request.unionId = FormValue(req, "unionid");
                    request.accessToken = FormValue(req, "opentoken");
                    request.nickname = FormValue(req, "nickname");
                    request.cellphone = FormValue(req, "cellphone");
                    // skip stays 0 when the field is absent or malformed; a partial match such as
                    // "1x" still yields 1.
                    std::int64_t skip = 0;
                    ParseInt(FormValue(req, "skip"), skip);
                    request.skip = static_cast<int>(skip);
                    request.verifyCode = FormValue(req, "verifycode");
                    const auto reply = platform.Weixin().Login(request);
                    JsonWriter json;
                    // result comes first; the account fields are written only on success, and
                    // error only on failure.
                    json.StartObject().Field("result", reply.ok);
                    if (reply.ok) {
                        json.Field("account", reply.account)
                            .Field("token", reply.token)
                            .Field("nickname", reply.nickname)
                            .Field("cover", reply.cover)
                            .Field("gender", reply.gender);
                    } else {
                        json.Field("error", reply.error);
                    }
                    json.EndObject();
                    SendJson(res, json);
                });
    // The editor's "使用说明" and "联系客服" pages.
    server.Get("/book/h5/help", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("使用说明",
                 "<h2>使用说明</h2><p>在故事树上添加文字、分支、跳转、剧情等待和章节结束，"
                 "每一次修改都会立即保存，并在后台同步到平台。</p>"
                 "<p>右侧的手机预览（Ctrl+P）按读者看到的样子显示当前节点前后的剧情。</p>"),
            kHtml);
    });
    server.Get("/book/h5/contact", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("联系我们",
                             "<h2>联系我们</h2><p>本地平台没有在线客服。"
                             "请把问题和截图发给编辑，或在“我的消息”里查看编辑的回复。</p>"),
                        kHtml);
    });
    server.Get("/book/h5/notice", [&platform](const httplib::Request& req, httplib::Response& res) {
        std::int64_t id = 0;
        // A malformed id skips the lookup and gives the same 404 page as an unknown one.
        const auto notice = ParseInt(req.get_param_value("id"), id)
                                ? platform.Notices().GetAnnouncement(id)
                                : std::nullopt;
        if (!notice) {
            res.status = 404;
            res.set_content(Page("公告", "<p>公告不存在</p>"), kHtml);
            return;
        }
        // Page escapes the title itself; the heading and body are escaped here because Page
        // inserts its body as given.
        res.set_content(Page(notice->title, "<h2>" + HtmlEscape(notice->title) + "</h2><p>" +
                                                HtmlEscape(notice->body) + "</p>"),
                        kHtml);
    });
}

void HttpRoutes::InstallFile(httplib::Server& server, Platform& platform) {
    server.Get("/dir/assign", [&platform](const httplib::Request& req, httplib::Response& res) {
        // count defaults to 1 when absent; a malformed count becomes 0 and is passed on, leaving
        // Assign to decide.
        std::int64_t count = 1;
        if (req.has_param("count") && !ParseInt(req.get_param_value("count"), count)) {
            count = 0;
        }
        JsonWriter json;
        // The assign quota is spent before Assign runs, so a request refused for its count still
        // uses up quota.
        if (!platform.Quotas().assign.Take(req.remote_addr)) {
            RefusalLog::Write("file", req.remote_addr, "GET /dir/assign", "too many assignments");
            json.StartObject().Field("error", "too many requests").EndObject();
            SendJson(res, json, 429);
            return;
        }
        // The clamp keeps the count in int range: a negative count arrives as 0 and anything above
        // FileStore::kMaxAssignCount as one more than that maximum, so a huge count stays out of
        // range instead of wrapping. Example: 10^12 becomes kMaxAssignCount + 1.
        const auto assignment = platform.Files().Assign(
            static_cast<int>(std::clamp<std::int64_t>(count, 0, FileStore::kMaxAssignCount + 1)),
            req.remote_addr);
        if (!assignment) {
            RefusalLog::Write("file", req.remote_addr, "GET /dir/assign",
                              "bad count or too many open file ids");
            json.StartObject().Field("error", "invalid count").EndObject();
            SendJson(res, json, 400);
            return;
        }
        // url and publicUrl are the same host:port of the file service.
        const std::string address = platform.Host() + ":" + std::to_string(platform.Ports().file);
        json.StartObject()
            .Field("fid", assignment->fid)
            .Field("url", address)
            .Field("publicUrl", address)
            .Field("count", assignment->count)
            .EndObject();
        SendJson(res, json);
    });
    // Remote names only: digits, a comma, hexadecimal, an optional _n. The
    // store checks the exact form again before it looks anything up.
    static const char* kName = R"(/([0-9]{1,4},[0-9a-f]{8,32}(?:_[0-9]{1,4})?))";
    server.Post(kName, [&platform](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        JsonWriter json;
        if (!req.has_file("uploadfile")) {
            json.StartObject()
                .Field("errcode", "4")
                .Field("error", "no uploadfile part")
                .EndObject();
            SendJson(res, json, 400);
            return;
        }
        const auto& part = req.get_file_value("uploadfile");
        // Every multipart part, text fields included, lands in files, which the four-part check in
        // /clientlog also relies on. Any extra field therefore fails this check.
        if (req.files.size() != 1) {
            json.StartObject()
                .Field("errcode", "4")
                .Field("error", "uploadfile must be the only part")
                .EndObject();
            SendJson(res, json, 400);
            return;
        }
        // The upload quota is charged the part's size before Store runs, so it is spent even when
        // Store refuses.
        if (!platform.Quotas().files.Take(req.remote_addr,
                                          static_cast<std::int64_t>(part.content.size()))) {
            RefusalLog::Write("file", req.remote_addr, "POST file", "upload quota spent");
            json.StartObject()
                .Field("errcode", "7")
                .Field("error", "upload quota spent")
                .EndObject();
            SendJson(res, json, 429);
            return;
        }
        const auto result = platform.Files().Store(name, part.content, req.remote_addr);
        // Each StoreResult gets its own errcode string and HTTP status; Stored keeps "0" and 201.
        const char* errcode = "0";
        int status = 201;
        switch (result) {
        case FileStore::StoreResult::Stored:
            break;
        case FileStore::StoreResult::BadName:
            errcode = "1";
            status = 400;
            break;
        case FileStore::StoreResult::NotAssigned:
            errcode = "2";
            status = 404;
            break;
        case FileStore::StoreResult::AlreadyStored:
            errcode = "3";
            status = 409;
            break;
        case FileStore::StoreResult::TooLarge:
            errcode = "5";
            status = 413;
            break;
        case FileStore::StoreResult::WriteFailed:
            errcode = "6";
            status = 500;
            break;
        case FileStore::StoreResult::OtherPeer:
            errcode = "8";
            status = 403;
            break;
        }
        if (result != FileStore::StoreResult::Stored) {
            RefusalLog::Write("file", req.remote_addr, "POST file",
                              std::string("not stored (errcode ") + errcode + ")");
        }
        // The reply has the same shape on success and failure: the fid and fileUrl echo the
        // requested name even when nothing was stored.
        json.StartObject()
            .Field("errcode", errcode)
            .Field("fid", name)
            .Field("fileName", part.filename)
            .Field("fileUrl",
                   platform.Host() + ":" + std::to_string(platform.Ports().file) + "/" + name)
            .Field("size", static_cast<std::int64_t>(part.content.size()))
            .EndObject();
        SendJson(res, json, status);
    });
    server.Get(kName, [&platform](const httplib::Request& req, httplib::Response& res) {
        // The content type is sniffed from the stored bytes, not taken from the upload's file
        // name.
        const auto bytes = platform.Files().Read(req.matches[1]);
        if (!bytes) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(*bytes, ContentTypeOf(*bytes));
    });
}

void HttpRoutes::InstallLog(httplib::Server& server, Platform& platform) {
    server.Post("/clientlog", [&platform](const httplib::Request& req, httplib::Response& res) {
        JsonWriter json;
        // Everything the editor sends: its three fields as it fills them
        // and one non-empty file part, nothing else.
        const bool complete = req.has_file("file") && !req.get_file_value("file").content.empty() &&
                              FormValue(req, "system") == "windows" &&
                              FormValue(req, "phonecode") == "windows" &&
                              !FormValue(req, "appversion").empty() && req.files.size() == 4;
        if (!complete) {
            RefusalLog::Write("log", req.remote_addr, "POST /clientlog", "incomplete form");
            json.StartObject().Field("isok", false).EndObject();
            SendJson(res, json, 400);
            return;
        }
        const std::string& content = req.get_file_value("file").content;
        // The log quota is charged the file's size; it runs only for complete forms.
        if (!platform.Quotas().clientLogs.Take(req.remote_addr,
                                               static_cast<std::int64_t>(content.size()))) {
            RefusalLog::Write("log", req.remote_addr, "POST /clientlog", "log quota spent");
            json.StartObject().Field("isok", false).EndObject();
            SendJson(res, json, 429);
            return;
        }
        NoticeStore::ClientLog log;
        // Each field is shortened with core::CutUtf8 before it is recorded.
        log.system = core::CutUtf8(FormValue(req, "system"), 64);
        log.phonecode = core::CutUtf8(FormValue(req, "phonecode"), 64);
        log.appversion = core::CutUtf8(FormValue(req, "appversion"), 64);
        // The stored name is random, so nothing the client sends reaches the file path.
        log.storedName = SecureRandom::Hex(16) + ".log";
        log.size = static_cast<std::int64_t>(content.size());
        // The file is written with mode 0600 first. The && means the log entry is added only after
        // the write succeeds, and ok needs both.
        const bool ok = book::WriteWholeFile(platform.Storage().ClientLogsDir() / log.storedName,
                                             content.data(), content.size(), 0600) &&
                        platform.Notices().AddClientLog(log);
        json.StartObject().Field("isok", ok).EndObject();
        SendJson(res, json, ok ? 200 : 500);
    });
    server.Post("/analysislog", [&platform](const httplib::Request& req, httplib::Response& res) {
        const std::string type = FormValue(req, "type");
        const std::string data = FormValue(req, "data");
        // The event quota is charged type plus data size before the fields are validated, so a
        // rejected event still spends quota.
        if (!platform.Quotas().events.Take(req.remote_addr,
                                           static_cast<std::int64_t>(type.size() + data.size()))) {
            RefusalLog::Write("log", req.remote_addr, "POST /analysislog", "event quota spent");
            JsonWriter json;
            json.StartObject().Field("result", false).EndObject();
            SendJson(res, json, 429);
            return;
        }
        // type must be 1 to 64 bytes and data at most 65536; AddEvent runs only when both hold,
        // and anything else is answered with 400.
        const bool ok = !type.empty() && type.size() <= 64 && data.size() <= 65536 &&
                        platform.Notices().AddEvent(type, data);
        JsonWriter json;
        json.StartObject().Field("result", ok).EndObject();
        SendJson(res, json, ok ? 200 : 400);
    });
}

// Reports the current announcement: result 0 with an empty url when there is none, otherwise 1
// with its url.
void HttpRoutes::InstallAnnouncement(httplib::Server& server, Platform& platform) {
    server.Get(
        "/publish/judgenotice", [&platform](const httplib::Request&, httplib::Response& res) {
            const auto notice = platform.Notices().CurrentAnnouncement();
            JsonWriter json;
            if (!notice) {
                json.StartObject().Field("result", 0).Field("url", "").EndObject();
            } else {
                // An announcement without its own url links to the web service's /book/h5/notice
                // page for its id, which InstallWeb serves.
                const std::string url =
                    notice->url.empty()
                        ? platform.WebBase() + "/book/h5/notice?id=" + std::to_string(notice->id)
                        : notice->url;
                json.StartObject().Field("result", 1).Field("url", url).EndObject();
            }
            SendJson(res, json);
        });
}

} // namespace platform
