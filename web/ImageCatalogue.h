#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The cover maker's pictures by type (1 backgrounds, 0 portraits), fids in
// reply order. Safe to use from any thread.
class ImageCatalogue {
public:
    explicit ImageCatalogue(const ServerDirectory& registry) : m_registry(registry) {}

    // `type` -1 asks for every type and replaces the whole store; another
    // type replaces only that type's pictures.
    core::ServiceResult RefreshImages(int type);
    core::ServiceResult Apply(std::string_view body, int type);

    int GetImageCount(int type) const;
    // Empty when the type is not held or the index is out of range.
    std::string GetImageFid(int type, int index) const;

private:
    const ServerDirectory& m_registry;
    mutable std::mutex m_mutex;
    std::map<int, std::vector<std::string>> m_images;
};

} // namespace web
