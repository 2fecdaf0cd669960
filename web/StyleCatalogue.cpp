/*
 * Holds the style templates fetched from the web server, each with a skin fid taken from its desc.
 * RefreshStyles fetches the list and hands the body to Apply. Apply builds the list outside the
 * lock and replaces m_styles under m_mutex when the reply reads. The getters and the name lookups
 * work on the same list under that mutex.
 */
#include "web/StyleCatalogue.h"

#include "support/core/JsonEnvelope.h"
#include "web/CatalogueReply.h"

namespace web {

namespace {

// Parses desc as JSON and reads its "pc" member. fid starts empty and is read into only when desc
// parses to an object, so a plain-text desc gives an empty skin fid.
std::string SkinFid(const std::string& desc) {
    rapidjson::Document document;
    document.Parse(desc.data(), desc.size());
    std::string fid;
    if (!document.HasParseError() && document.IsObject()) {
        core::ReadString(document, "pc", fid);
    }
    return fid;
}

} // namespace

core::ServiceResult StyleCatalogue::RefreshStyles() {
    std::string body;
    const core::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/stylelist", body);
    return fetched ? Apply(body) : fetched;
}

core::ServiceResult StyleCatalogue::Apply(std::string_view body) {
    std::vector<StyleInfo> styles;
    const core::ServiceResult read =
        ReadCatalogueReply(body, [&styles](const rapidjson::Value& element) {
            StyleInfo info;
            // An element lacking any of id, name, fid or desc is skipped, and the skin fid is
            // derived only for the kept ones.
            if (core::ReadInt(element, "id", info.id) &&
                core::ReadString(element, "name", info.name) &&
                core::ReadString(element, "fid", info.fid) &&
                core::ReadString(element, "desc", info.desc)) {
                info.skinFid = SkinFid(info.desc);
                styles.push_back(std::move(info));
            }
        });
    if (read) {
        std::lock_guard lock(m_mutex);
        m_styles = std::move(styles);
    }
    return read;
}

std::vector<StyleInfo> StyleCatalogue::GetStyles() const {
    std::lock_guard lock(m_mutex);
    return m_styles;
}

bool StyleCatalogue::IsStyleListEmpty() const {
    std::lock_guard lock(m_mutex);
    return m_styles.empty();
}

std::string StyleCatalogue::FindStyleFid(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    for (const StyleInfo& style : m_styles) {
        if (style.name == name) {
            return style.fid;
        }
    }
    return {};
}

std::string StyleCatalogue::FindStyleSkinFid(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    for (const StyleInfo& style : m_styles) {
        if (style.name == name) {
            return style.skinFid;
        }
    }
    return {};
}

} // namespace web
