#pragma once

#include "services/ReviewLimits.h"
#include "services/ServiceState.h"
#include "support/core/ServiceResult.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace services {

class ServerCaller;

// How book contents are to be saved ("save_book_cfg").
struct SaveBookConfig {
    bool compress = false;
    bool encrypt = false;
    std::uint8_t policy = 0;

    bool operator==(const SaveBookConfig&) const = default;
};

// How often books are saved and cleaned up locally ("savebook_interval").
struct SaveBookIntervals {
    int saveInterval = 1;
    int deleteInterval = 1;
    int keptCount = 300;

    bool operator==(const SaveBookIntervals&) const = default;
};

// The configuration texts, read without the transfer (tests and fuzzing use
// them directly).
//   ReadSaveBookConfig: "save_book_cfg"; all false and 0 unless "compress"
//     and "encrypt" are booleans and "policy" an integer.
//   ReadSaveBookIntervals: "savebook_interval" over `intervals`; false for a
//     text that is not XML.
SaveBookConfig ReadSaveBookConfig(std::string_view text);
bool ReadSaveBookIntervals(std::string_view text, SaveBookIntervals& intervals);

// The cloud configuration of the main server: named texts with stamps, kept
// in the state's configuration store by the reply handler, and what the
// program reads from them (the save configuration, the save intervals, the
// review limits). Failures are never shown.
class CloudSettings {
public:
    // The caller and the state must outlive this object.
    CloudSettings(ServerCaller& caller, ServiceState& state);

    // Fetches one configuration; the reply handler stores it unless the held
    // copy has the same stamp. `report`: count a missing main server.
    core::ServiceResult RequestGetCloudConfig(std::int64_t stamp, const std::string& name,
                                              bool report, unsigned timeoutMs);
    // Refreshes "save_book_cfg" (the main frame's five-minute timer). Sends
    // nothing while nobody is logged in.
    core::ServiceResult RequestCloudConfig();
    // The held configuration, fetched first when none is held.
    std::optional<CloudConfig> FetchConfig(const std::string& name, bool report,
                                           unsigned timeoutMs);

    // "save_book_cfg", fetched when not held; all false and 0 when it is
    // missing or malformed.
    SaveBookConfig GetSaveBookConfig(unsigned timeoutMs);
    // "savebook_interval" into SaveIntervals(); false when it is missing
    // (the defaults are then set) or not XML (nothing changes).
    bool GetSaveBookInterval();
    SaveBookIntervals SaveIntervals() const;
    // "review_book_cfg" into CloudReviewLimits(); false when it is missing or
    // not XML, and HasCloudReviewLimits() is then false.
    bool GetReviewConfig();
    ReviewLimits CloudReviewLimits() const;
    bool HasCloudReviewLimits() const;

private:
    ServerCaller& m_caller;
    ServiceState& m_state;

    mutable std::mutex m_mutex;
    SaveBookIntervals m_intervals;
    ReviewLimits m_reviewLimits;
    bool m_reviewLimitsHeld = false;
};

} // namespace services
