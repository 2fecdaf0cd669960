/*
 * Fills a new data folder with starting data through the services in SeedData::Parts: the demo
 * account and its password file, its messages, the review rules, cover art, and then labels, style
 * templates, music and the cloud configuration. Each step checks its own marker in the storage
 * meta table and writes it only after all its rows are in, so a start that fails halfway repeats
 * that step next time. Steps that refill a table first delete its old rows, so a repeat leaves no
 * duplicates. ArtGenerator draws pictures, skins and music from fixed seeds; they are stored as
 * files whose ids the catalogue rows refer to.
 */
#include "platform/SeedData.h"

#include "book/FileAccess.h"
#include "platform/ArtGenerator.h"
#include "platform/JsonWriter.h"
#include "platform/PasswordHash.h"
#include "platform/ResultCodes.h"
#include "platform/SecureRandom.h"
#include "platform/ZipWriter.h"
#include "support/core/Md5.h"

#include <ctime>

namespace platform {

namespace {

// Label ids are given 1 to 10 in this order.
constexpr const char* kLabels[] = {"都市", "玄幻", "悬疑", "言情", "科幻",
                                   "历史", "校园", "奇幻", "武侠", "恐怖"};
// The style templates and the looks of their preview skins: day skins with
// dark text, a night skin with light text; two draw their panels and buttons
// as nine-patches.
struct SkinLook {
    const char* name;
    bool night;
    const char* textColour;
    const char* buttonColour;
    bool ninePatch;
};
// Style ids follow this order from 1, and each style's position also picks its ArtGenerator seed,
// 1 to 4.
constexpr SkinLook kStyles[] = {
    {"清晨", false, "#2B3440", "#FFFFFF", false},
    {"暮色", false, "#4A2E1F", "#FFF8F0", true},
    {"星夜", true, "#E8ECF8", "#F4F6FF", true},
    {"竹林", false, "#1F3A2A", "#FFFFFF", false},
};
constexpr const char* kMusic[] = {"晨光", "细雨", "远行", "夜话"};
// Every skin archive holds style.txt plus all ten of these pictures, whether or not its look uses
// nine-patches.
constexpr const char* kSkinPictures[] = {
    "bg.jpg",           "qianjing@2x.png",  "wenzibg@2x.png",
    "wenzibg.9@2x.png", "btn_nor@3x.png",   "btn_hover@3x.png",
    "btn_dis@3x.png",   "btn_nor.9@3x.png", "btn_hover.9@3x.png",
    "btn_dis.9@3x.png"};
constexpr int kBackgrounds = 12;
constexpr int kPortraits = 9;
// Every fourth background is a night scene.
constexpr int kNightEvery = 4;
// The cover maker's pictures: each upload holds the picture and, as its
// second file, a thumbnail. Raised when the art changes, so that older data
// folders get the new set.
constexpr const char* kCoverArtVersion = "2";

// Twelve characters from an alphabet without i, l, o, I, L, O, 0 and 1. sizeof counts the closing
// NUL, so sizeof kAlphabet - 2 is the last character's index: 53 of 54.
std::string RandomPassword() {
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::string out;
    for (int i = 0; i < 12; ++i) {
        out += kAlphabet[SecureRandom::Between(0, sizeof kAlphabet - 2)];
    }
    return out;
}

bool SeedDemoAccount(const SeedData::Parts& parts, std::string& error) {
    const auto path = parts.storage.DataDir() / "demo-account.txt";
    // Skips only when both the account and its password file exist. If either is missing, a fresh
    // password is made, since the stored hash cannot give the old one back.
    if (parts.accounts.GetProfile(SeedData::kDemoAccount) && std::filesystem::exists(path)) {
        return true;
    }
    const std::string password = RandomPassword();
    // The account stores a hash of the password's MD5 text.
    const std::string md5Text = core::Md5Hex(password);
    if (!parts.accounts.CreateAccount(SeedData::kDemoAccount, md5Text, "演示作者")) {
        // The account survived a start that did not finish: give it the new
        // password that the file will show.
        auto& db = parts.storage.Db();
        // The lock covers this direct UPDATE, which goes around AccountService.
        auto lock = db.Lock();
        auto update = db.Prepare("UPDATE accounts SET password_hash = ?1 WHERE account = ?2");
        update.Bind(1, PasswordHash::Make(md5Text)).Bind(2, SeedData::kDemoAccount).Run();
    }
    const std::string text = std::string("# Demo account of this local Yarnly platform\n") +
                             "phone=" + std::string(SeedData::kDemoAccount).substr(3) + "\n" +
                             "account=" + SeedData::kDemoAccount + "\n" + "password=" + password +
                             "\n";
    // Mode 0600, as the file holds the password in the clear.
    if (!book::WriteWholeFile(path, text.data(), text.size(), 0600)) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Builds the skin's style.txt: one JSON object with a "text" and a "button" entry. Each entry
// names the font, size, colour and whether to stretch; only nine-patch looks add the four insets.
std::string StyleText(const SkinLook& look) {
    JsonWriter json;
    json.StartObject();
    const auto style = [&](const char* key, const char* colour) {
        json.Key(key).StartObject();
        json.Field("font", "宋体")
            .Field("fontsize", 14)
            .Field("fontcolor", colour)
            .Field("stretch", look.ninePatch ? 1 : 0);
        if (look.ninePatch) {
            const int inset = ArtGenerator::kSkinNinePatchInset;
            json.Field("top", inset)
                .Field("left", inset)
                .Field("bottom", inset)
                .Field("right", inset);
        }
        json.EndObject();
    };
    style("text", look.textColour);
    style("button", look.buttonColour);
    json.EndObject();
    return json.Text();
}

bool SeedCatalogues(const SeedData::Parts& parts, std::string& error) {
    auto& db = parts.storage.Db();
    {
        auto lock = db.Lock();
        for (const char* table :
             {"DELETE FROM labels", "DELETE FROM styles", "DELETE FROM music"}) {
            db.Exec(table);
        }
    }
    auto fail = [&error](const std::string& what) {
        error = "cannot seed " + what;
        return false;
    };
    int id = 1;
    for (const char* label : kLabels) {
        if (!parts.catalogues.AddLabel({id++, label})) {
            return fail("labels");
        }
    }
    // seed is not reset after the styles, so the four music pieces go on with seeds 5 to 8.
    std::uint32_t seed = 1;
    id = 1;
    for (const SkinLook& look : kStyles) {
        const std::string name = look.name;
        // StoreNew gives an empty id when the store fails. That is checked below together with the
        // skin's id.
        const std::string picture = parts.files.StoreNew(ArtGenerator::StylePicture(seed));
        ZipWriter skin;
        skin.Add("style.txt", StyleText(look));
        for (const char* entry : kSkinPictures) {
            skin.Add(entry, ArtGenerator::SkinPicture(seed, entry, look.night));
        }
        const std::string skinFid = parts.files.StoreNew(skin.Finish());
        if (picture.empty() || skinFid.empty()) {
            return fail("style pictures");
        }
        JsonWriter desc;
        // The style's desc is JSON whose "pc" names the stored skin archive.
        desc.StartObject().Field("pc", skinFid).Field("summary", name + "模板").EndObject();
        if (!parts.catalogues.AddStyle({id++, name, picture, desc.Text()})) {
            return fail("styles");
        }
        ++seed;
    }
    id = 1;
    for (const char* name : kMusic) {
        const std::string fid = parts.files.StoreNew(ArtGenerator::Music(seed++));
        if (fid.empty() || !parts.catalogues.AddMusic({id++, name, fid, "轻音乐", 1})) {
            return fail("music");
        }
    }
    return true;
}

} // namespace

const char* SeedData::DefaultSaveConfig() {
    return R"({"compress":true,"encrypt":true,"policy":1})";
}

const char* SeedData::DefaultIntervalConfig() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
           "\t<savebook interval=\"1\" />\n\t<deletebook interval=\"1\" />\n"
           "\t<deleteokbook count=\"300\" />\n</config>\n";
}

const char* SeedData::DefaultReviewConfig() {
    // A small platform asks for less than the program's built-in limits.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<review_short charactercount=\"300\" selectcount=\"2\"/>\n"
           "<review_long charactercount=\"100\" selectcount=\"1\"/>\n"
           "<review_long_total charactercount=\"300\" selectcount=\"2\"/>\n"
           "<sign_short charactercount=\"3000\" selectcount=\"10\"/>\n"
           "<sign_long charactercount=\"1000\" selectcount=\"4\"/>\n"
           "<sign_long_total charactercount=\"5000\" selectcount=\"20\"/>\n";
}

const char* SeedData::DefaultIllegalWords() {
    return "词语\t说明\n广告链接\t广告\n加微信\t联系方式\n刷单\t广告\n代写作业\t广告";
}

const char* SeedData::DefaultIllegalPenNames() {
    return "笔名\t说明\nYarnly\t平台名称\n官方编辑\t平台身份\n管理员\t平台身份\n编辑部\t平台身份";
}

namespace {

// The review limits and the forbidden-word archive, once per data folder
// (also for folders seeded before they existed).
bool SeedReviewRules(const SeedData::Parts& parts, std::string& error) {
    if (parts.storage.GetMeta("seeded_review") == "1") {
        return true;
    }
    ZipWriter archive;
    archive.Add("illegal.txt", SeedData::DefaultIllegalWords());
    archive.Add("author_illegal.txt", SeedData::DefaultIllegalPenNames());
    const std::string bytes = archive.Finish();
    // An empty archive is not stored: fid stays empty and the step fails.
    const std::string fid = bytes.empty() ? std::string() : parts.files.StoreNew(bytes);
    // Set reports failure with a negative result. The marker is written last, so any failure
    // repeats the whole step.
    if (fid.empty() || parts.configs.Set("review_book_cfg", SeedData::DefaultReviewConfig()) < 0 ||
        parts.configs.Set("illegal_book_cfg", fid) < 0 ||
        !parts.storage.SetMeta("seeded_review", "1")) {
        error = "cannot seed the review rules";
        return false;
    }
    return true;
}

// The demo author's inbox: a welcome, already read, and a newer tip that
// waits unread, so the toolbar's badge and the message window have
// something to show.
bool SeedDemoMessages(const SeedData::Parts& parts, std::string& error) {
    if (parts.storage.GetMeta("seeded_messages") == "1") {
        return true;
    }
    // The welcome is dated one day (86400 s) before the tip, so it is the older message.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t welcome = parts.messages.Send(
        SeedData::kDemoAccount, "欢迎来到Yarnly",
        "你好，欢迎在Yarnly创作互动小说！编辑部的通知和审核结果都会发到“我的消息”。", 0,
        now - 86400);
    const std::int64_t tip = parts.messages.Send(
        SeedData::kDemoAccount, "关于作品签约",
        "作品达到签约标准后，可以在工具栏点击“申请签约”，编辑会通过QQ与你联系。", 0, now);
    // MarkRead gets the welcome's id for both id arguments. Any failure leaves "seeded_messages"
    // unset, so the step runs again.
    if (welcome <= 0 || tip <= 0 ||
        parts.messages.MarkRead(SeedData::kDemoAccount, static_cast<std::uint64_t>(welcome),
                                static_cast<std::uint64_t>(welcome)) != code::kReadMessageOk ||
        !parts.storage.SetMeta("seeded_messages", "1")) {
        error = "cannot seed the demo messages";
        return false;
    }
    return true;
}

} // namespace

namespace {

// The backgrounds and portraits of the cover maker with their thumbnails.
bool SeedCoverArt(const SeedData::Parts& parts, std::string& error) {
    // A folder whose marker holds another version, or none, has its images table emptied and the
    // current set drawn anew.
    if (parts.storage.GetMeta("seeded_cover_art") == kCoverArtVersion) {
        return true;
    }
    {
        auto& db = parts.storage.Db();
        auto lock = db.Lock();
        db.Exec("DELETE FROM images");
    }
    // Seeds 101 to 112 draw the backgrounds and 113 to 121 the portraits, apart from the style and
    // music seeds.
    std::uint32_t seed = 101;
    for (int i = 0; i < kBackgrounds; ++i, ++seed) {
        // With kNightEvery 4, the backgrounds at i = 3, 7 and 11 are night scenes.
        const bool night = i % kNightEvery == kNightEvery - 1;
        // Each group stores a 360×480 picture with a 90×120 thumbnail as its second file, under
        // one id.
        const std::string fid =
            parts.files.StoreNewGroup({ArtGenerator::CoverBackground(seed, 360, 480, night),
                                       ArtGenerator::CoverBackground(seed, 90, 120, night)});
        // Backgrounds are added with 1 as the first field; portraits below are added with 0.
        if (fid.empty() || !parts.catalogues.AddImage({1, fid})) {
            error = "cannot seed cover backgrounds";
            return false;
        }
    }
    for (int i = 0; i < kPortraits; ++i, ++seed) {
        const std::string fid = parts.files.StoreNewGroup(
            {ArtGenerator::Portrait(seed, 300), ArtGenerator::Portrait(seed, 96)});
        if (fid.empty() || !parts.catalogues.AddImage({0, fid})) {
            error = "cannot seed portraits";
            return false;
        }
    }
    if (!parts.storage.SetMeta("seeded_cover_art", kCoverArtVersion)) {
        error = "cannot record the cover art";
        return false;
    }
    return true;
}

} // namespace

bool SeedData::EnsureSeeded(const Parts& parts, std::string& error) {
    // The account, messages, review rules and cover art are checked on every start against their
    // own markers, so older folders still get them. The messages need the account, hence this
    // order. Catalogues and cloud configuration run only until "seeded" is set.
    if (!SeedDemoAccount(parts, error) || !SeedDemoMessages(parts, error)) {
        return false;
    }
    if (!SeedReviewRules(parts, error)) {
        return false;
    }
    if (!SeedCoverArt(parts, error)) {
        return false;
    }
    if (parts.storage.GetMeta("seeded") == "1") {
        return true;
    }
    if (!SeedCatalogues(parts, error)) {
        return false;
    }
    if (parts.configs.Set("save_book_cfg", DefaultSaveConfig()) < 0 ||
        parts.configs.Set("savebook_interval", DefaultIntervalConfig()) < 0) {
        error = "cannot seed the cloud configuration";
        return false;
    }
    // Written last: until then every start reruns the catalogues and the configuration.
    if (!parts.storage.SetMeta("seeded", "1")) {
        error = "cannot record the seed";
        return false;
    }
    return true;
}

} // namespace platform
