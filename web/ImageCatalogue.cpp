/*
 * Keeps the cover maker's picture fids for each type, filled from the web server's image list.
 * RefreshImages fetches the list and hands the body to Apply. Apply parses it without the lock,
 * then swaps the result into m_images under m_mutex. The two getters read that map under the same
 * mutex. A failed fetch or an unreadable reply leaves the store as it was.
 */
#include "web/ImageCatalogue.h"

#include "support/core/JsonEnvelope.h"
#include "web/CatalogueReply.h"

namespace web {

core::ServiceResult ImageCatalogue::RefreshImages(int type) {
    std::string body;
    const core::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/imagelist?type=" + std::to_string(type), body);
    return fetched ? Apply(body, type) : fetched;
}

core::ServiceResult ImageCatalogue::Apply(std::string_view body, int type) {
    std::map<int, std::vector<std::string>> images;
    const core::ServiceResult read =
        ReadCatalogueReply(body, [&images, type](const rapidjson::Value& element) {
            int pictureType = 0;
            std::string fid;
            // A picture of another type than asked for is not what the store
            // would be keeping for that type.
            if (core::ReadInt(element, "type", pictureType) &&
                core::ReadString(element, "fid", fid) && (type < 0 || pictureType == type)) {
                // With type 1, an element of type 0 is skipped, so images holds only key 1, or
                // every type read when type is -1.
                images[pictureType].push_back(std::move(fid));
            }
        });
    if (read) {
        std::lock_guard lock(m_mutex);
        if (type < 0) {
            m_images = std::move(images);
        } else {
            // images[type] makes an empty list when the reply had none of this type, so a
            // successful reply without such pictures empties that type instead of keeping its old
            // fids.
            m_images[type] = std::move(images[type]);
        }
    }
    return read;
}

int ImageCatalogue::GetImageCount(int type) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_images.find(type);
    return found == m_images.end() ? 0 : static_cast<int>(found->second.size());
}

std::string ImageCatalogue::GetImageFid(int type, int index) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_images.find(type);
    if (found == m_images.end() || index < 0 ||
        static_cast<std::size_t>(index) >= found->second.size()) {
        return {};
    }
    return found->second[static_cast<std::size_t>(index)];
}

} // namespace web
