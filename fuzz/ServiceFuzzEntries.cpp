#include "fuzz/ServiceFuzzEntries.h"

#include "services/CAppService.h"
#include "services/GateConfig.h"
#include "services/IllegalWordList.h"
#include "services/ReviewLimits.h"
#include "services/ServerRegistry.h"
#include "web/CloudFileManager.h"
#include "web/JsonEnvelope.h"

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

} // namespace

int FuzzServiceText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 12) {
    case 0: {
        std::map<int, services::ServerAddress> servers;
        if (services::ReadServerList(text, servers)) {
            for (const auto& [type, address] : servers) {
                Require(type == address.type);
            }
        }
        break;
    }
    case 1: {
        services::ServerAddress address;
        const services::ServiceResult result = services::ReadServerAnswer(text, address);
        Require(result.ok == address.Known() || (result.ok && address.type == -1));
        break;
    }
    case 2: {
        std::string fid = "unchanged";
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
        Require(words.size() ==
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        for (const std::string& word : words) {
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
        web::JsonEnvelope envelope;
        std::string error;
        if (envelope.Check(text, "err", "data", error)) {
            Require(error.empty());
        }
        break;
    }
    }
    return 0;
}

} // namespace fuzz
