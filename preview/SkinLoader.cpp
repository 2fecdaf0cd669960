#include "preview/SkinLoader.h"

#include "web/CloudFileManager.h"
#include "web/StyleCatalogue.h"

namespace preview {

SkinLoader::Step SkinLoader::Request(const std::string& styleName) {
    m_fid = styleName.empty() ? std::string() : m_styles.FindStyleSkinFid(styleName);
    m_waiting = false;
    return Examine(true);
}

SkinLoader::Step SkinLoader::Poll() {
    if (!m_waiting) {
        return {};
    }
    return Examine(false);
}

void SkinLoader::Cancel() {
    m_waiting = false;
    m_fid.clear();
}

SkinLoader::Step SkinLoader::Examine(bool mayQueue) {
    const int status = m_files.GetStatus(m_fid, 0);
    if (status == web::kDownloadCached) {
        m_waiting = false;
        return {Outcome::Ready, m_files.GetLocalPath(m_fid, 0)};
    }
    if (status == web::kDownloadQueued || status == web::kDownloadRunning) {
        m_waiting = true;
        return {Outcome::Waiting, {}};
    }
    // Unknown to the file cache (no skin of its own), or a download asked
    // for and then failed: the default skin.
    if (status == web::kDownloadInvalid || !mayQueue || !m_files.Enqueue(m_fid, 0)) {
        m_waiting = false;
        return {};
    }
    m_waiting = true;
    return {Outcome::Waiting, {}};
}

} // namespace preview
