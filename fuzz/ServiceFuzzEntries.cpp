/*
 * Property checks for the readers of server answers and configuration texts: the first byte picks
 * a reader and the rest is its text. Bytes from 0xf0 up go to FuzzBookServiceText as picks 0 to
 * 15. Lower bytes go to the older readers by the byte modulo 12. Several cases seed their outputs
 * with markers or defaults and require a refusing reader to leave them unchanged. Others check the
 * shape of an accepted result, and some only require that the reader returns. Require aborts when
 * a property fails.
 */
#include "fuzz/ServiceFuzzEntries.h"

#include "book/BookContentCodec.h"
#include "services/CAppService.h"
#include "services/GateConfig.h"
#include "services/IllegalWordList.h"
#include "services/ReviewLimits.h"
#include "services/ServerRegistry.h"
#include "support/core/JsonEnvelope.h"
#include "web/AnnouncementService.h"
#include "web/CloudFileManager.h"
#include "web/StyleCatalogue.h"
#include "web/UsageReporter.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace fuzz {

namespace {

void Require(bool property) {
    if (!property) {
        std::abort();
    }
}

// First bytes from here on pick the book service's readers (below them, the
// older readers keep the picks their saved inputs were written with).
constexpr std::uint8_t kBookServiceReaders = 0xf0;

// Picks 0 to 4 each run one reader; every larger pick, 5 to 15, runs the content decoder.
void FuzzBookServiceText(int pick, std::string_view text) {
    switch (pick) {
    case 0: {
        services::UpgradeInfo info;
        info.version = "unchanged";
        if (!services::ReadUpgradeAnswer(text, info)) {
            Require(info.version == "unchanged");
        }
        break;
    }
    case 1: {
        services::PublishedDetail detail{7, 1, 1};
        std::int64_t version = -5;
        // A refused detail answer must leave both the detail and the version exactly as they
        // started.
        if (!services::ReadBookDetail(text, detail, version)) {
            Require(detail == (services::PublishedDetail{7, 1, 1}) && version == -5);
        }
        break;
    }
    case 2: {
        services::ServerRegistry none;
        web::StyleCatalogue styles(none);
        // On success no style's fid can be longer than the text it was read from; on refusal the
        // list must stay empty.
        if (styles.Apply(text)) {
            for (const web::StyleInfo& style : styles.GetStyles()) {
                Require(styles.FindStyleFid(style.name).size() <= text.size());
            }
        } else {
            Require(styles.IsStyleListEmpty());
        }
        break;
    }
    case 3: {
        bool published = false;
        std::string url;
        const core::ServiceResult read = web::AnnouncementService::ReadAnswer(text, published, url);
        // A failed read must leave published false and the url empty.
        Require(read.ok || (!published && url.empty()));
        break;
    }
    case 4:
        web::UsageReporter::ReadClientLogAnswer(text);
        break;
    default: {
        // Hostile content from the server: deciphered and inflated, never
        // more than the text it was.
        const book::BookContentCodec::KeyParts key{1, 2, "key", "account"};
        core::Buffer content(text.data(), text.size());
        std::string out;
        // All four combinations of the policy and compressed bytes are decoded from the same
        // content and key.
        for (std::uint8_t policy : {0, 1}) {
            for (std::uint8_t compressed : {0, 1}) {
                const auto error =
                    book::BookContentCodec::Decode(content, compressed, policy, 2, key, out);
                // Only a successful, uncompressed decode is bound by the input's size; an inflated
                // one may grow.
                Require(error != book::BookContentCodec::DecodeError::None || compressed == 1 ||
                        out.size() <= text.size());
            }
        }
        break;
    }
    }
}

} // namespace

int FuzzServiceText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] >= kBookServiceReaders) {
        FuzzBookServiceText(data[0] - kBookServiceReaders, text);
        return 0;
    }
    // Below 0xf0 the byte modulo 12 picks the reader: byte 29 gives 29 % 12 = 5, the WeChat login.
    switch (data[0] % 12) {
    case 0: {
        std::map<int, network::ServerAddress> servers;
        if (services::ReadServerList(text, servers)) {
            for (const auto& [type, address] : servers) {
                // Each server in the map must sit under its own type as key.
                Require(type == address.type);
            }
        }
        break;
    }
    case 1: {
        network::ServerAddress address;
        const core::ServiceResult result = services::ReadServerAnswer(text, address);
        // The result's ok must match whether the address is known, with one allowance: ok with an
        // address whose type is -1.
        Require(result.ok == address.Known() || (result.ok && address.type == -1));
        break;
    }
    case 2: {
        std::string fid = "unchanged";
        // The expected count comes from the text's own first byte, so counts 0 to 3 are all tried;
        // an empty text uses 1.
        const std::size_t count = text.empty() ? 1 : static_cast<unsigned char>(text[0]) % 4;
        if (!web::ReadAssignAnswer(text, count, fid)) {
            Require(fid == "unchanged");
        }
        break;
    }
    case 3:
        web::ReadUploadAnswer(text);
        break;
    case 4: {
        services::WeixinGrant grant;
        services::ReadWeixinGrant(text, grant);
        break;
    }
    case 5: {
        UserProfile user;
        std::string token = "unchanged";
        if (!services::ReadWeixinLogin(text, user, token)) {
            // A refused login must leave both the token and the profile as they were.
            Require(token == "unchanged" && user == UserProfile{});
        }
        break;
    }
    case 6: {
        const services::SaveBookConfig config = services::ReadSaveBookConfig(text);
        (void)config;
        break;
    }
    case 7: {
        services::SaveBookIntervals intervals;
        // A copy of the defaults, compared after a refusal.
        services::SaveBookIntervals before = intervals;
        if (!services::ReadSaveBookIntervals(text, intervals)) {
            Require(intervals == before);
        }
        break;
    }
    case 8: {
        services::ReviewLimits limits;
        if (!services::ApplyReviewLimitsXml(text, limits)) {
            Require(limits == services::ReviewLimits{});
        }
        break;
    }
    case 9: {
        // One row per LF of the whole text (the header's own included).
        const std::vector<std::string> words = services::ParseIllegalWordList(text);
        // The rows are counted by '\n' bytes in the whole text: "a\nb\n" must give two rows, and a
        // last line with no LF adds none.
        Require(words.size() ==
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        for (const std::string& word : words) {
            // No row may keep a tab or LF, nor end in a space, tab, CR or LF.
            Require(word.find_first_of("\t\n") == std::string::npos);
            Require(word.empty() ||
                    std::string_view(" \t\r\n").find(word.back()) == std::string_view::npos);
        }
        break;
    }
    case 10: {
        services::GateConfig config;
        services::ParseGateConfig(text, config);
        break;
    }
    default: {
        core::JsonEnvelope envelope;
        std::string error;
        // The text is read as a JSON envelope with the keys "err" and "data"; when Check accepts
        // it, the error must be left empty.
        if (envelope.Check(text, "err", "data", error)) {
            Require(error.empty());
        }
        break;
    }
    }
    return 0;
}

} // namespace fuzz
