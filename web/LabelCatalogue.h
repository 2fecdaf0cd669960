#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
    explicit LabelCatalogue(const ServerDirectory& registry) : m_registry(registry) {}

    core::ServiceResult RefreshLabels();
    // The replacement step of a refresh, on the reply's body.
    core::ServiceResult Apply(std::string_view body);

    std::vector<LabelInfo> GetLabels() const;
    // The position of the first label equal to `label` byte for byte; 0 when
    // there is none (the dialogs then select the first entry).
    int FindLabelIndex(const std::string& label) const;

private:
    const ServerDirectory& m_registry;
    mutable std::mutex m_mutex;
    std::vector<LabelInfo> m_labels;
};

} // namespace web
