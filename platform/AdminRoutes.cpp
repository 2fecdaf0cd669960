/*
 * Installs the editors' HTTP admin routes on an httplib server. Each route is a thin layer that
 * reads form parameters, calls one of the Platform's services and writes a JSON answer. Every
 * route goes through one wrapper. The wrapper first checks the X-Admin-Token header against the
 * platform's admin token, then opens a JSON object with "ok": true for the handler to add fields
 * to. Handlers report bad input by throwing AdminError, through the parameter helpers and Check,
 * and the wrapper turns that into an "ok": false answer with the error's status. The Platform must
 * outlive the server, since every handler holds it by reference.
 */
#include "platform/AdminRoutes.h"

#include "book/BookContentCodec.h"
#include "platform/HttpRoutes.h"
#include "platform/JsonWriter.h"
#include "platform/Platform.h"
#include "platform/ResultCodes.h"
#include "platform/ZipWriter.h"
#include "support/core/Md5.h"

#include <charconv>
#include <httplib.h>
#include <openssl/crypto.h>

namespace platform {

namespace {

// The content type of every answer, failures included.
constexpr const char* kJson = "application/json; charset=utf-8";

using Handler = std::function<void(const httplib::Request&, JsonWriter&)>;

// Thrown inside a handler for a bad request; turned into an answer below.
struct AdminError {
    int status;
    std::string text;
};

// Delegates to HttpRoutes::FormValue, so the admin routes read parameters exactly as the other
// HTTP routes do.
std::string Param(const httplib::Request& req, const std::string& name) {
    return HttpRoutes::FormValue(req, name);
}

// With a fallback, an absent or empty parameter yields the fallback; without one, empty text is an
// error. The whole text must parse: "12" gives 12, while "12a" or " 12" throw a 400 AdminError
// naming the parameter, and so do values past the int64 range.
std::int64_t IntParam(const httplib::Request& req, const std::string& name,
                      std::optional<std::int64_t> fallback = std::nullopt) {
    const std::string text = Param(req, name);
    if (text.empty() && fallback) {
        return *fallback;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw AdminError{400, "parameter " + name + " must be an integer"};
    }
    return value;
}

// A message id in decimal, or in hexadecimal after "0x" as the catalogue
// writes them (0x2204); 0 when absent.
std::int64_t IdParam(const httplib::Request& req, const std::string& name) {
    // Only text longer than "0x" takes the hexadecimal path, so "0x2204" gives 8708. A bare "0x"
    // falls through to IntParam and fails as a non-integer, and empty text gives 0.
    const std::string text = Param(req, name);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data() + 2, end, value, 16);
        if (result.ec != std::errc() || result.ptr != end) {
            throw AdminError{400, "parameter " + name + " must be a message id"};
        }
        return value;
    }
    return IntParam(req, name, 0);
}

// Empty counts as absent, so "name=" is rejected like a missing parameter.
std::string RequiredParam(const httplib::Request& req, const std::string& name) {
    std::string value = Param(req, name);
    if (value.empty()) {
        throw AdminError{400, "parameter " + name + " is required"};
    }
    return value;
}

// Turns a false result into an AdminError. Without an explicit status it answers 409, which the
// routes passing a service's own error text rely on.
void Check(bool ok, const std::string& error, int status = 409) {
    if (!ok) {
        throw AdminError{status, error};
    }
}

// Bytes written as two hexadecimal digits each; throws on anything else.
std::string HexParam(const httplib::Request& req, const std::string& name) {
    // Odd length is refused before any digit is read. An absent or empty parameter yields empty
    // bytes without error, so the upgrade route checks for that itself.
    const std::string text = Param(req, name);
    if (text.size() % 2 != 0) {
        throw AdminError{400, "parameter " + name + " must be hexadecimal bytes"};
    }
    std::string bytes;
    bytes.reserve(text.size() / 2);
    // Each pair is parsed on its own, so "41ff" gives the bytes 0x41 and 0xFF; a pair like "4g"
    // stops early and throws.
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2) {
            throw AdminError{400, "parameter " + name + " must be hexadecimal bytes"};
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Writes one book record as a JSON object; the narrow numeric fields are widened to int or int64
// before reaching the writer's Field calls.
void WriteRecord(JsonWriter& json, const BookRecord& r) {
    json.StartObject()
        .Field("id", r.bookId)
        .Field("owner", r.authorAccount)
        .Field("penname", r.authorName)
        .Field("name", r.name)
        // The cover's address; its picture is that name plus "_1" on the
        // file server.
        .Field("cover", r.cover)
        .Field("type", static_cast<int>(r.type))
        .Field("version", static_cast<std::int64_t>(r.version))
        .Field("published", static_cast<int>(r.published))
        .Field("lastpublishedchapter", static_cast<std::int64_t>(r.lastPublishedChapter))
        .Field("reviewstate", static_cast<int>(r.reviewState))
        .Field("lastsubmittedchapter", static_cast<std::int64_t>(r.lastSubmittedChapter))
        .Field("reviewvalue", static_cast<std::int64_t>(r.reviewValue))
        .Field("cryptoid", r.cryptoId)
        .Field("encryptpolicy", static_cast<int>(r.encryptPolicy))
        .Field("signstate", static_cast<int>(r.signState))
        .Field("onlinestate", static_cast<int>(r.onlineState))
        .Field("updatetime", r.updateTime)
        .EndObject();
}

} // namespace

void AdminRoutes::Install(httplib::Server& server, Platform& platform) {
    // Registers one handler under GET or POST; the wrapped lambda copies the handler and keeps the
    // platform by reference for as long as the server holds it.
    auto route = [&server, &platform](bool post, const char* path, Handler handler) {
        auto wrapped = [&platform, handler](const httplib::Request& req, httplib::Response& res) {
            const std::string& expected = platform.AdminToken();
            const std::string given = req.get_header_value("X-Admin-Token");
            JsonWriter json;
            // An empty expected token refuses every request, so the admin routes answer only 403
            // until a token is set. Lengths are compared first so CRYPTO_memcmp reads equal sizes;
            // it then compares every byte without stopping at the first difference.
            if (expected.empty() || given.size() != expected.size() ||
                CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
                json.StartObject().Field("ok", false).Field("error", "bad admin token").EndObject();
                res.status = 403;
                res.set_content(json.Text(), kJson);
                return;
            }
            try {
                // The object is opened with "ok": true before the handler runs, so the handler
                // only appends its own fields and the wrapper closes the object.
                json.StartObject().Field("ok", true);
                handler(req, json);
                json.EndObject();
                res.set_content(json.Text(), kJson);
            } catch (const AdminError& error) {
                // A fresh writer is used because the first one may hold a half-written object from
                // the handler; only AdminError is caught here.
                JsonWriter failure;
                failure.StartObject().Field("ok", false).Field("error", error.text).EndObject();
                res.status = error.status;
                res.set_content(failure.Text(), kJson);
            }
        };
        if (post) {
            server.Post(path, wrapped);
        } else {
            server.Get(path, wrapped);
        }
    };

    // Ports are listed for every service kind, but frame error counts only for the login and main
    // services.
    route(false, "/admin/status", [&platform](const httplib::Request&, JsonWriter& json) {
        json.Key("ports").StartObject();
        for (int i = 0; i < static_cast<int>(ServiceKind::Count); ++i) {
            const auto kind = static_cast<ServiceKind>(i);
            json.Field(ServiceName(kind), platform.Ports().Of(kind));
        }
        json.EndObject();
        json.Key("frameerrors").StartObject();
        for (const ServiceKind kind : {ServiceKind::Login, ServiceKind::Main}) {
            json.Field(ServiceName(kind), static_cast<std::int64_t>(platform.FrameErrors(kind)));
        }
        json.EndObject();
    });
    // The password parameter is plain text; it is hashed here to an MD5 text, the form
    // CreateAccount takes, and the nickname may be empty. A false result answers 409 as an
    // existing account.
    route(true, "/admin/account", [&platform](const httplib::Request& req, JsonWriter&) {
        const std::string account = RequiredParam(req, "account");
        const std::string password = RequiredParam(req, "password");
        Check(platform.Accounts().CreateAccount(account, core::Md5Hex(password),
                                                Param(req, "nickname")),
              "the account exists");
    });
    // The purpose defaults to 0, registration; the answer is 404 when the phone has no unexpired
    // code for that purpose.
    route(false, "/admin/verifycode", [&platform](const httplib::Request& req, JsonWriter& json) {
        const auto code = platform.Accounts().PendingVerifyCode(
            RequiredParam(req, "phone"), static_cast<std::uint16_t>(IntParam(req, "purpose", 0)));
        Check(code.has_value(), "no pending verify code", 404);
        json.Field("code", static_cast<std::int64_t>(*code));
    });
    route(false, "/admin/book", [&platform](const httplib::Request& req, JsonWriter& json) {
        // "id" has no fallback, so a missing id answers 400 rather than 404.
        const auto record = platform.Books().GetRecord(IntParam(req, "id"));
        Check(record.has_value(), "no such book", 404);
        json.Key("book");
        WriteRecord(json, *record);
    });
    // The author's copy of a book, deciphered and inflated as the editor
    // would ("xml" is missing when that fails).
    route(false, "/admin/book/content", [&platform](const httplib::Request& req, JsonWriter& json) {
        // A missing record and a missing stored copy both answer 404, so the record is known to
        // exist from here on.
        const auto record = platform.Books().GetRecord(IntParam(req, "id"));
        const auto content = record ? platform.Books().GetStoredContent(record->bookId)
                                    : std::optional<BookContent>();
        Check(content.has_value(), "no such book", 404);
        json.Field("version", static_cast<std::int64_t>(content->version))
            .Field("cryptoid", content->cryptoId)
            .Field("encryptpolicy", static_cast<int>(content->encryptPolicy))
            .Field("compressed", static_cast<int>(content->compressed))
            .Field("size", static_cast<std::int64_t>(content->bytes.size()));
        std::optional<book::BookContentCodec::KeyParts> key;
        // A key is attached only when the content is enciphered and the author's key store returns
        // the same crypto id. Otherwise decoding runs without a key and may fail, leaving the
        // metadata fields without "xml".
        if (content->cryptoId > 0) {
            const auto found =
                platform.CryptoKeys().GetKey(record->authorAccount, content->cryptoId);
            if (found.cryptoId == content->cryptoId) {
                key = book::BookContentCodec::KeyParts{record->bookId, content->cryptoId, found.key,
                                                       record->authorAccount};
            }
        }
        // Decode takes the buffer by move, so the stored bytes are copied into it first.
        core::Buffer bytes(content->bytes.data(), content->bytes.size());
        std::string text;
        if (book::BookContentCodec::Decode(std::move(bytes), content->compressed,
                                           content->encryptPolicy, content->cryptoId, key,
                                           text) == book::BookContentCodec::DecodeError::None) {
            json.Field("xml", text);
        }
    });
    // Replaces the author's copy: either raw bytes ("hex", with "cryptoid",
    // "encryptpolicy" and "compressed" as given), or an XML text encoded here
    // ("xml", "compress" 0/1, "cipher" none, blowfish or aes; the two
    // ciphers take a new key of the book's author).
    route(true, "/admin/book/content", [&platform](const httplib::Request& req, JsonWriter& json) {
        // This route names the book "book", where the GET route uses "id".
        const auto record = platform.Books().GetRecord(IntParam(req, "book"));
        Check(record.has_value(), "no such book", 404);
        BookContent content;
        content.bookId = record->bookId;
        // The raw path stores the bytes and their three flags exactly as given, with absent flags
        // as 0; nothing here checks that they match the bytes.
        if (req.has_param("hex")) {
            content.bytes = HexParam(req, "hex");
            content.cryptoId = IntParam(req, "cryptoid", 0);
            content.encryptPolicy = static_cast<std::uint8_t>(IntParam(req, "encryptpolicy", 0));
            content.compressed = static_cast<std::uint8_t>(IntParam(req, "compressed", 0));
        } else {
            const std::string xml = Param(req, "xml");
            // An empty or absent cipher means none.
            const std::string cipher = Param(req, "cipher").empty() ? "none" : Param(req, "cipher");
            Check(cipher == "none" || cipher == "blowfish" || cipher == "aes",
                  "cipher must be none, blowfish or aes", 400);
            std::optional<book::BookContentCodec::KeyParts> key;
            if (cipher != "none") {
                // Each enciphered upload makes a fresh key for the author; a crypto id of 0 or
                // below means no key was made.
                const auto made = platform.CryptoKeys().NewKey(record->authorAccount);
                Check(made.cryptoId > 0, "no key could be made", 500);
                key = book::BookContentCodec::KeyParts{record->bookId, made.cryptoId, made.key,
                                                       record->authorAccount};
            }
            const bool compress = IntParam(req, "compress", 1) != 0;
            // Only blowfish is applied inside Encode. For aes the content is encoded without a key
            // and its head is enciphered afterwards, so Encode's crypto id and policy are replaced
            // by the key's id and policy 0. Compression defaults to on.
            book::BookContentCodec::Encoded encoded = book::BookContentCodec::Encode(
                xml, compress, cipher == "blowfish" ? key : std::nullopt);
            if (cipher == "aes") {
                Check(book::BookContentCodec::EncipherAesHead(
                          encoded.content, book::BookContentCodec::KeyText(*key)),
                      "the content could not be enciphered", 500);
                encoded.cryptoId = key->cryptoId;
                encoded.encryptPolicy = 0;
            }
            content.bytes.assign(encoded.content.View());
            content.cryptoId = encoded.cryptoId;
            content.encryptPolicy = static_cast<std::uint8_t>(encoded.encryptPolicy);
            content.compressed = encoded.compressed;
        }
        std::string error;
        // The store's own error text becomes the 400 answer; on success the answer carries the
        // crypto id that was stored.
        Check(platform.Books().SetStoredContent(content, error), error, 400);
        json.Field("cryptoid", content.cryptoId);
    });
    route(true, "/admin/catalogue/clear", [&platform](const httplib::Request& req, JsonWriter&) {
        // Clear fails for any name other than the four catalogues the error lists.
        Check(platform.Catalogues().Clear(RequiredParam(req, "catalogue")),
              "catalogue must be labels, styles, music or images", 400);
    });
    route(false, "/admin/books", [&platform](const httplib::Request& req, JsonWriter& json) {
        json.Key("books").StartArray();
        for (const auto& record : platform.Books().ListBooks(RequiredParam(req, "account"))) {
            WriteRecord(json, record);
        }
        json.EndArray();
    });
    // The submissions waiting for the editors, oldest first.
    route(false, "/admin/reviews", [&platform](const httplib::Request&, JsonWriter& json) {
        json.Key("reviews").StartArray();
        for (const auto& review : platform.Books().PendingReviews()) {
            json.StartObject()
                .Field("review", review.reviewId)
                .Field("book", review.bookId)
                .Field("owner", review.owner)
                .Field("name", review.name)
                .Field("last_chapter", static_cast<std::int64_t>(review.lastChapter))
                .Field("chapter_names", review.chapterNames)
                .Field("created", review.created)
                .EndObject();
        }
        json.EndArray();
    });
    route(true, "/admin/review/pass", [&platform](const httplib::Request& req, JsonWriter&) {
        // The review is decided first, and Check throws on failure. The author is therefore told
        // only after a pass that succeeded, and only if the record can still be read.
        const std::int64_t id = IntParam(req, "book");
        std::string error;
        Check(platform.Books().PassReview(id, error), error);
        if (const auto record = platform.Books().GetRecord(id)) {
            platform.Messages().Send(record->authorAccount, "作品审核已通过",
                                     "《" + record->name + "》的提审已通过审核。");
        }
    });
    route(true, "/admin/review/reject", [&platform](const httplib::Request& req, JsonWriter&) {
        const std::int64_t id = IntParam(req, "book");
        // The reason may be empty; it is appended to the author's message text as given.
        const std::string reason = Param(req, "reason");
        std::string error;
        Check(platform.Books().RejectReview(id, reason, error), error);
        if (const auto record = platform.Books().GetRecord(id)) {
            platform.Messages().Send(record->authorAccount, "作品审核未通过",
                                     "《" + record->name + "》的提审未通过审核。" + reason);
        }
    });
    route(true, "/admin/publish", [&platform](const httplib::Request& req, JsonWriter&) {
        // An absent or empty chapter passes no chapter to Publish. A given one must fit in 32
        // bits, so "-1" or "4294967296" answers 400 before the cast.
        std::optional<std::uint32_t> chapter;
        if (!Param(req, "chapter").empty()) {
            const std::int64_t value = IntParam(req, "chapter");
            Check(value >= 0 && value <= UINT32_MAX, "chapter out of range", 400);
            chapter = static_cast<std::uint32_t>(value);
        }
        std::string error;
        Check(platform.Books().Publish(IntParam(req, "book"), chapter, error), error);
    });
    // Publishes chapters 0 to "chapter" of the author's current copy without
    // a review (a published book for the editor to show).
    route(true, "/admin/publish/chapters", [&platform](const httplib::Request& req, JsonWriter&) {
        // Unlike the publish route, the chapter is required here.
        const std::int64_t chapter = IntParam(req, "chapter");
        Check(chapter >= 0 && chapter <= UINT32_MAX, "chapter out of range", 400);
        std::string error;
        Check(platform.Books().PublishChapters(IntParam(req, "book"),
                                               static_cast<std::uint32_t>(chapter), error),
              error);
    });
    route(true, "/admin/offline", [&platform](const httplib::Request& req, JsonWriter&) {
        std::string error;
        Check(platform.Books().TakeOffline(IntParam(req, "book"), error), error);
    });
    route(true, "/admin/signstate", [&platform](const httplib::Request& req, JsonWriter&) {
        const std::int64_t state = IntParam(req, "state");
        // The sign state must fit the 16-bit field; the signing service rules on the value itself.
        Check(state >= 0 && state <= UINT16_MAX, "state out of range", 400);
        std::string error;
        Check(platform.Signing().SetSignState(IntParam(req, "book"),
                                              static_cast<std::uint16_t>(state), error),
              error);
    });
    route(true, "/admin/onlinestate", [&platform](const httplib::Request& req, JsonWriter&) {
        const std::int64_t state = IntParam(req, "state");
        // Only three online states are accepted, so 3 is refused before it reaches the book store.
        Check(state >= 0 && state <= 2, "state must be 0, 1 or 2", 400);
        std::string error;
        Check(platform.Books().SetOnlineState(IntParam(req, "book"),
                                              static_cast<std::uint8_t>(state), error),
              error);
    });
    // The signing applications that arrived inside saved books, oldest
    // first; "decided" once the editors set a sign state after it.
    route(false, "/admin/signing", [&platform](const httplib::Request&, JsonWriter& json) {
        json.Key("applications").StartArray();
        for (const auto& a : platform.Signing().List()) {
            json.StartObject()
                .Field("book", a.bookId)
                .Field("owner", a.owner)
                .Field("name", a.name)
                .Field("qq", a.qq)
                .Field("person", a.person)
                .Field("history", a.history)
                .Field("synopsis", a.synopsis)
                .Field("applied", a.applied)
                .Field("decided", a.decided)
                .Field("signstate", static_cast<int>(a.signState))
                .EndObject();
        }
        json.EndArray();
    });
    route(true, "/admin/message", [&platform](const httplib::Request& req, JsonWriter& json) {
        // The kind defaults to 0 and must fit in 32 bits. A Send result of 0 or below is read as
        // an unknown account or an over-long message.
        const std::int64_t kind = IntParam(req, "kind", 0);
        Check(kind >= 0 && kind <= UINT32_MAX, "kind out of range", 400);
        const std::int64_t id =
            platform.Messages().Send(RequiredParam(req, "account"), RequiredParam(req, "title"),
                                     Param(req, "content"), static_cast<std::uint32_t>(kind));
        Check(id > 0, "no such account, or the message is too long", 404);
        json.Field("id", id);
    });
    // The author's messages as the platform holds them, oldest first.
    route(false, "/admin/messages", [&platform](const httplib::Request& req, JsonWriter& json) {
        const auto reply = platform.Messages().GetAll(RequiredParam(req, "account"));
        json.Key("messages").StartArray();
        // Messages are listed as GetAll returns them, with the deleted flag included.
        for (const MessageRecord& message : reply.messages) {
            json.StartObject()
                .Field("id", message.id)
                .Field("content", message.content)
                .Field("read", static_cast<std::int64_t>(message.read))
                .Field("kind", static_cast<std::int64_t>(message.kind))
                .Field("sendtime", message.sendTime)
                .Field("deleted", static_cast<std::int64_t>(message.deleted))
                .EndObject();
        }
        json.EndArray();
    });
    route(false, "/admin/profile", [&platform](const httplib::Request& req, JsonWriter& json) {
        const auto profile = platform.Accounts().GetProfile(RequiredParam(req, "account"));
        Check(profile.has_value(), "no such account", 404);
        json.Field("nickname", profile->nickname)
            .Field("state", profile->state)
            .Field("gender", static_cast<int>(profile->gender))
            .Field("cover", profile->cover);
    });
    // Changes what the editors may change of a profile: any of "nickname",
    // "state", "cover" and "gender" given, under the rules an author's own
    // change follows.
    route(true, "/admin/profile", [&platform](const httplib::Request& req, JsonWriter&) {
        const std::string account = RequiredParam(req, "account");
        // The account is checked first, so an unknown one gets 404 instead of the 400 of a failed
        // property.
        Check(platform.Accounts().GetProfile(account).has_value(), "no such account", 404);
        for (const char* name : {"nickname", "state", "cover", "gender"}) {
            // has_file covers parameters sent as multipart parts; only the properties present are
            // changed.
            if (!req.has_param(name) && !req.has_file(name)) {
                continue;
            }
            // Each property is sent alone as a one-field JSON object, such as {"gender":1}. Gender
            // is written as an integer, so a non-integer gender throws 400. Properties before a
            // failing one have already been passed to SetUserProperty.
            JsonWriter property;
            property.StartObject();
            if (std::string(name) == "gender") {
                property.Field(name, IntParam(req, name));
            } else {
                property.Field(name, Param(req, name));
            }
            property.EndObject();
            Check(platform.Accounts().SetUserProperty(account, property.Text()) ==
                      code::kUserPropertyOk,
                  std::string("cannot set ") + name, 400);
        }
    });
    route(true, "/admin/config", [&platform](const httplib::Request& req, JsonWriter& json) {
        // A negative stamp means the store refused the configuration; the content may be empty.
        const std::int64_t stamp =
            platform.Configs().Set(RequiredParam(req, "name"), Param(req, "content"));
        Check(stamp >= 0, "cannot store the configuration", 400);
        json.Field("stamp", stamp);
    });
    route(true, "/admin/config/illegal",
          [&platform](const httplib::Request& req, JsonWriter& json) {
              // The two word lists become one zip archive, which is stored as a new file. The
              // configuration named illegal_book_cfg then holds that file id, not the words
              // themselves.
              ZipWriter archive;
              archive.Add("illegal.txt", Param(req, "words"));
              archive.Add("author_illegal.txt", Param(req, "pennames"));
              const std::string bytes = archive.Finish();
              // An empty archive is never stored and gets the same 500 as a failed store.
              const std::string fid =
                  bytes.empty() ? std::string() : platform.Files().StoreNew(bytes);
              Check(!fid.empty(), "cannot store the archive", 500);
              const std::int64_t stamp = platform.Configs().Set("illegal_book_cfg", fid);
              Check(stamp >= 0, "cannot store the configuration", 500);
              json.Field("fid", fid).Field("stamp", stamp);
          });
    route(true, "/admin/upgrade", [&platform](const httplib::Request& req, JsonWriter& json) {
        const std::string package = RequiredParam(req, "package");
        NoticeStore::Upgrade upgrade;
        upgrade.version = RequiredParam(req, "version");
        // Any force value above 0 becomes 1, and 0 or below becomes 0.
        upgrade.force = IntParam(req, "force", 0) > 0 ? 1 : 0;
        upgrade.fromVersion = Param(req, "fromver");
        upgrade.toVersion = Param(req, "tover");
        upgrade.changelog = Param(req, "changelog");
        // The MD5 and size describe the package bytes exactly as received.
        upgrade.md5 = core::Md5Hex(package);
        upgrade.size = static_cast<std::int64_t>(package.size());
        // The package's detached signature is the upload's second file
        // (fid_1): signed here with the platform's key, unless the editors
        // bring one made elsewhere ("signature", hexadecimal bytes).
        std::string signature;
        if (req.has_param("signature") || req.has_file("signature")) {
            // A given signature must be non-empty hexadecimal; without one the platform key signs
            // the package.
            signature = HexParam(req, "signature");
            Check(!signature.empty(), "parameter signature is empty", 400);
        } else {
            const auto made = platform.Keys().SignPackage(package);
            Check(made.has_value(), "cannot sign the package", 500);
            signature = *made;
        }
        // The package is stored first in the group and the signature second, which is why the
        // answer names the signature as the fid plus "_1".
        upgrade.fid = platform.Files().StoreNewGroup({package, signature});
        Check(!upgrade.fid.empty(), "cannot store the package", 500);
        Check(platform.Notices().PublishUpgrade(upgrade), "cannot publish the upgrade", 500);
        json.Field("fid", upgrade.fid)
            .Field("md5", upgrade.md5)
            .Field("size", upgrade.size)
            .Field("signature", upgrade.fid + "_1");
    });
    route(true, "/admin/announcement", [&platform](const httplib::Request& req, JsonWriter& json) {
        NoticeStore::Announcement announcement;
        announcement.url = Param(req, "url");
        announcement.title = Param(req, "title");
        announcement.body = Param(req, "body");
        // A body alone is not enough: a url or a title must be given.
        Check(!announcement.url.empty() || !announcement.title.empty(),
              "an announcement needs a url or a title", 400);
        const std::int64_t id = platform.Notices().PublishAnnouncement(announcement);
        Check(id > 0, "cannot publish the announcement", 500);
        json.Field("id", id);
    });
    route(true, "/admin/announcement/clear", [&platform](const httplib::Request&, JsonWriter&) {
        Check(platform.Notices().ClearAnnouncement(), "cannot clear", 500);
    });
    route(true, "/admin/fault", [&platform](const httplib::Request& req, JsonWriter&) {
        const auto kind = ServiceFromName(RequiredParam(req, "service"));
        Check(kind.has_value(), "unknown service", 400);
        Fault fault;
        // Out-of-range fault values are clamped rather than refused: a delay_ms of -5 becomes 0,
        // and drop and drop_reply stay within -1 to 1000000.
        fault.delayMs = static_cast<int>(
            std::clamp<std::int64_t>(IntParam(req, "delay_ms", 0), 0, FaultInjector::kMaxDelayMs));
        fault.drop =
            static_cast<int>(std::clamp<std::int64_t>(IntParam(req, "drop", 0), -1, 1000000));
        fault.dropReply =
            static_cast<int>(std::clamp<std::int64_t>(IntParam(req, "drop_reply", 0), -1, 1000000));
        fault.resultCode =
            static_cast<int>(std::clamp<std::int64_t>(IntParam(req, "result_code", 0), 0, 65535));
        // The message id may be written in hexadecimal, since it is read through IdParam.
        fault.messageId =
            static_cast<int>(std::clamp<std::int64_t>(IdParam(req, "message_id"), 0, 65535));
        fault.stopped = IntParam(req, "stopped", 0) != 0;
        // The fault is set before the stop state, so it stays in force even when stopping or
        // restarting the service fails with a 500.
        platform.Faults().Set(*kind, fault);
        std::string error;
        Check(platform.SetServiceStopped(*kind, fault.stopped, error), error, 500);
    });
    route(true, "/admin/fault/clear", [&platform](const httplib::Request&, JsonWriter&) {
        // Every fault is removed first, then every service is restarted in order. The first
        // failure throws, leaving the services after it as they were.
        platform.Faults().ClearAll();
        for (int i = 0; i < static_cast<int>(ServiceKind::Count); ++i) {
            std::string error;
            Check(platform.SetServiceStopped(static_cast<ServiceKind>(i), false, error), error,
                  500);
        }
    });
    route(false, "/admin/analytics", [&platform](const httplib::Request& req, JsonWriter& json) {
        json.Key("events").StartArray();
        // "after" defaults to 0, and at most 1000 events come back per request.
        for (const auto& event : platform.Notices().EventsAfter(IntParam(req, "after", 0), 1000)) {
            json.StartObject()
                .Field("id", event.id)
                .Field("type", event.type)
                .Field("data", event.data)
                .Field("received", event.received)
                .EndObject();
        }
        json.EndArray();
    });
    route(false, "/admin/clientlogs", [&platform](const httplib::Request&, JsonWriter& json) {
        json.Key("logs").StartArray();
        for (const auto& log : platform.Notices().ClientLogs()) {
            json.StartObject()
                .Field("id", log.id)
                .Field("system", log.system)
                .Field("phonecode", log.phonecode)
                .Field("appversion", log.appversion)
                .Field("file", (platform.Storage().ClientLogsDir() / log.storedName).string())
                .Field("size", log.size)
                .EndObject();
        }
        json.EndArray();
    });
}

} // namespace platform
