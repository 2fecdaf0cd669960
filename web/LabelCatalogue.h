#pragma once

#include "services/ServiceResult.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace services {
class ServerRegistry;
}

namespace web {

struct LabelInfo {
    std::int32_t id = 0;
    std::string label; // the genre name

    bool operator==(const LabelInfo&) const = default;
};

// The genre labels an author picks from. A refresh replaces the list, an
// empty one too; a failed refresh leaves it. Safe to use from any thread.
class LabelCatalogue {
public:
    explicit LabelCatalogue(const services::ServerRegistry& registry) : m_registry(registry) {}

    services::ServiceResult RefreshLabels();
    // The replacement step of a refresh, on the reply's body.
    services::ServiceResult Apply(std::string_view body);

    std::vector<LabelInfo> GetLabels() const;
    // The position of the first label equal to `label` byte for byte; 0 when
    // there is none (the dialogs then select the first entry).
    int FindLabelIndex(const std::string& label) const;

private:
    const services::ServerRegistry& m_registry;
    mutable std::mutex m_mutex;
    std::vector<LabelInfo> m_labels;
};

} // namespace web
