/*
 * Reads three named cloud configurations: the save settings as JSON, the save intervals as XML and
 * the review limits as XML. FetchConfig looks in the shared ServiceState first. Only when the name
 * is absent does it ask the main server with stamp -1 and look again, so the reply's handling must
 * store the configuration there. Intervals and review limits are cached in members guarded by
 * m_mutex, and are read back through their getters.
 */
#include "services/CloudSettings.h"

#include "protocol/C2M_Req.h"
#include "protocol/M2C_Resp.h"
#include "services/ConfigXml.h"
#include "services/ServerCaller.h"
#include "support/core/JsonEnvelope.h"
#include "support/core/PugiMemoryPool.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

namespace services {

namespace {

// These names are both what the server is asked for and the keys ServiceState holds the replies
// under.
constexpr char kSaveBookConfigName[] = "save_book_cfg";
constexpr char kSaveIntervalConfigName[] = "savebook_interval";
constexpr char kReviewConfigName[] = "review_book_cfg";

// Initialising this constant installs the pugixml pool during static initialisation, before any
// document here is parsed. Its value is never read.
const bool kCloudSettingsPool = core::InstallPugiMemoryPool();

} // namespace

SaveBookConfig ReadSaveBookConfig(std::string_view text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    SaveBookConfig result;
    std::int64_t policy = 0;
    // Any parse error or missing or ill-typed field yields a fully default SaveBookConfig, never a
    // partly filled one.
    if (document.HasParseError() || !document.IsObject() ||
        !core::ReadBool(document, "compress", result.compress) ||
        !core::ReadBool(document, "encrypt", result.encrypt) ||
        !core::ReadInt64(document, "policy", policy)) {
        return {};
    }
    // Only the low byte is kept. For example, a policy of 259 becomes 259 & 0xff = 3.
    result.policy = static_cast<std::uint8_t>(policy & 0xff);
    return result;
}

// Returns false only when the XML does not parse. An absent element leaves its field unchanged,
// and an unparsable attribute sets the fallback. For example, savebook interval="x" gives
// saveInterval 1.
bool ReadSaveBookIntervals(std::string_view text, SaveBookIntervals& intervals) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
        return false;
    }
    struct Rule {
        const char* element;
        const char* attribute;
        int SaveBookIntervals::*value;
        int fallback;
    };
    static const Rule kRules[] = {
        {"savebook", "interval", &SaveBookIntervals::saveInterval, 1},
        {"deletebook", "interval", &SaveBookIntervals::deleteInterval, 1},
        {"deleteokbook", "count", &SaveBookIntervals::keptCount, 300},
    };
    for (const Rule& rule : kRules) {
        if (const pugi::xml_node node = FindConfigElement(document, rule.element)) {
            int number = rule.fallback;
            if (!ParseConfigNumber(node.attribute(rule.attribute).as_string(), number)) {
                // Resets `number` in case ParseConfigNumber wrote to it before failing.
                number = rule.fallback;
            }
            intervals.*rule.value = number;
        }
    }
    return true;
}

CloudSettings::CloudSettings(ServerCaller& caller, ServiceState& state)
    : m_caller(caller), m_state(state) {}

core::ServiceResult CloudSettings::RequestGetCloudConfig(std::int64_t stamp,
                                                         const std::string& name, bool report,
                                                         unsigned timeoutMs) {
    C2M_Req_GetCloudConfig request;
    request.header = m_caller.Header();
    request.stamp = stamp;
    request.configName = name;
    CallPolicy policy;
    policy.timeoutMs = timeoutMs;
    // Nothing is shown, and `report` only decides whether a missing configuration is counted. The
    // configuration itself reaches callers through ServiceState, not through this result.
    policy.show = CallPolicy::Show::Nothing;
    policy.countMissing = report;
    return m_caller.Call<M2C_Resp_GetCloudConfig>(network::kMainServer, request, policy).Result();
}

core::ServiceResult CloudSettings::RequestCloudConfig() {
    // The main server answers a request without a session with "log in
    // again"; the timer must not show that while nobody is logged in.
    if (!m_state.IsLoggedIn()) {
        // The empty text keeps the failure silent.
        return core::ServiceResult::Failure({});
    }
    const std::optional<CloudConfig> held = m_state.GetConfig(kSaveBookConfigName);
    // Sends the held stamp, or -1 when nothing is held yet.
    return RequestGetCloudConfig(held ? held->stamp : -1, kSaveBookConfigName, true,
                                 kRequestTimeoutMs);
}

// A configuration already held is returned without any request, so FetchConfig never refreshes it.
std::optional<CloudConfig> CloudSettings::FetchConfig(const std::string& name, bool report,
                                                      unsigned timeoutMs) {
    std::optional<CloudConfig> config = m_state.GetConfig(name);
    if (!config) {
        // The result is ignored: success is judged by whether ServiceState holds the name
        // afterwards.
        RequestGetCloudConfig(-1, name, report, timeoutMs);
        config = m_state.GetConfig(name);
    }
    return config;
}

SaveBookConfig CloudSettings::GetSaveBookConfig(unsigned timeoutMs) {
    const std::optional<CloudConfig> config = FetchConfig(kSaveBookConfigName, true, timeoutMs);
    if (!config) {
        return {};
    }
    return ReadSaveBookConfig(config->content);
}

bool CloudSettings::GetSaveBookInterval() {
    const std::optional<CloudConfig> config =
        FetchConfig(kSaveIntervalConfigName, false, kRequestTimeoutMs);
    // The lock is taken only after the fetch, so the network wait does not hold m_mutex.
    std::lock_guard lock(m_mutex);
    if (!config) {
        // Without a configuration the intervals fall back to their defaults.
        m_intervals = SaveBookIntervals{};
        return false;
    }
    return ReadSaveBookIntervals(config->content, m_intervals);
}

SaveBookIntervals CloudSettings::SaveIntervals() const {
    std::lock_guard lock(m_mutex);
    return m_intervals;
}

bool CloudSettings::GetReviewConfig() {
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the fetch, so HasCloudReviewLimits reports false while the request runs
        // and after any failure. m_reviewLimits itself keeps whatever it held.
        m_reviewLimitsHeld = false;
    }
    const std::optional<CloudConfig> config =
        FetchConfig(kReviewConfigName, false, kRequestTimeoutMs);
    if (!config) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!ApplyReviewLimitsXml(config->content, m_reviewLimits)) {
        return false;
    }
    m_reviewLimitsHeld = true;
    return true;
}

ReviewLimits CloudSettings::CloudReviewLimits() const {
    std::lock_guard lock(m_mutex);
    return m_reviewLimits;
}

bool CloudSettings::HasCloudReviewLimits() const {
    std::lock_guard lock(m_mutex);
    return m_reviewLimitsHeld;
}

} // namespace services
