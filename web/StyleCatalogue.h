#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct StyleInfo {
    std::int32_t id = 0;
    std::string name;    // books name their style by it
    std::string fid;     // the template's picture on the file server
    std::string desc;    // as received
    std::string skinFid; // "pc" of desc when desc is a JSON object: the skin archive

    bool operator==(const StyleInfo&) const = default;
};

// The style templates. A refresh replaces the list, an empty one too; a
// failed refresh leaves it. Safe to use from any thread.
class StyleCatalogue {
public:
    explicit StyleCatalogue(const ServerDirectory& registry) : m_registry(registry) {}

    core::ServiceResult RefreshStyles();
    core::ServiceResult Apply(std::string_view body);

    std::vector<StyleInfo> GetStyles() const;
    bool IsStyleListEmpty() const;
    // Of the first style named `name` byte for byte; empty when none is.
    std::string FindStyleFid(const std::string& name) const;
    std::string FindStyleSkinFid(const std::string& name) const;

private:
    const ServerDirectory& m_registry;
    mutable std::mutex m_mutex;
    std::vector<StyleInfo> m_styles;
};

} // namespace web
