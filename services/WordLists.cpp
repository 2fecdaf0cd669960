/*
 * Keeps the forbidden-word and forbidden-pen-name lists, read from the archive that the
 * "illegal_book_cfg" cloud entry points to, or from the bundled resource archive otherwise.
 * GetIllegalConfig fetches the entry and queues its download when it is not cached. Without an
 * entry, it loads the resource word list at once. GetIllegalWords and GetIllegalPenNames fill
 * their caches lazily, once the download status is either cached or failed. An empty cache counts
 * as not loaded and is read again on a later call. One mutex guards both lists and the settled
 * flag.
 */
#include "services/WordLists.h"

#include "services/CloudSettings.h"
#include "services/IllegalWordList.h"
#include "services/ServerCaller.h"
#include "support/core/ZipFileReader.h"
#include "web/CloudFileManager.h"

namespace services {

namespace {

constexpr char kIllegalConfigName[] = "illegal_book_cfg";
constexpr char kIllegalWordsEntry[] = "illegal.txt";
constexpr char kIllegalPenNamesEntry[] = "author_illegal.txt";

} // namespace

WordLists::WordLists(CloudSettings& settings, ServiceState& state, web::CloudFileManager& files,
                     core::ZipFileReader& resources)
    : m_settings(settings), m_state(state), m_files(files), m_resources(resources) {}

// Any failed step on the archive path falls back to the resource archive: no stored config, an
// archive that won't open, or a missing entry. An entry absent from both yields an empty list.
std::vector<std::string> WordLists::ReadWordList(const char* entry, bool fromArchive) {
    core::Buffer bytes;
    bool found = false;
    if (fromArchive) {
        const std::optional<CloudConfig> config = m_state.GetConfig(kIllegalConfigName);
        core::ZipFileReader archive;
        // The short-circuit order matters here. The local path is looked up only when a config
        // exists, and extraction runs only after Open succeeded.
        found = config && archive.Open(m_files.GetLocalPath(config->content, 0)) &&
                archive.ExtractFile(entry, bytes);
    }
    if (!found && !m_resources.ExtractFile(entry, bytes)) {
        return {};
    }
    return ParseIllegalWordList(bytes.View());
}

bool WordLists::GetIllegalConfig() {
    {
        std::lock_guard lock(m_mutex);
        m_sourceSettled = false;
    }
    const std::optional<CloudConfig> config =
        m_settings.FetchConfig(kIllegalConfigName, false, kRequestTimeoutMs);
    if (!config) {
        // With no entry, the resource list is loaded now, and false tells the caller the cloud
        // source is not held.
        std::vector<std::string> words = ReadWordList(kIllegalWordsEntry, false);
        std::lock_guard lock(m_mutex);
        m_illegalWords = std::move(words);
        m_sourceSettled = true;
        return false;
    }
    const int status = m_files.GetStatus(config->content, 0);
    // A cached archive only marks the source settled here. The words themselves are read on the
    // next GetIllegalWords call.
    if (status == web::kDownloadCached) {
        std::lock_guard lock(m_mutex);
        m_sourceSettled = true;
    } else if (status < 0 && status != web::kDownloadInvalid) {
        m_files.Enqueue(config->content, 0);
    }
    return true;
}

std::vector<std::string> WordLists::GetIllegalWords() {
    std::lock_guard lock(m_mutex);
    const std::optional<CloudConfig> config = m_state.GetConfig(kIllegalConfigName);
    if (m_illegalWords.empty() && config) {
        const int status = m_files.GetStatus(config->content, 0);
        // While the download is pending, nothing is read and the empty cache is returned. Cached
        // reads the archive, and failed reads the resource archive.
        if (status == web::kDownloadFailed || status == web::kDownloadCached) {
            m_illegalWords = ReadWordList(kIllegalWordsEntry, status == web::kDownloadCached);
            m_sourceSettled = true;
        }
    }
    return m_illegalWords;
}

std::vector<std::string> WordLists::GetIllegalPenNames() {
    std::lock_guard lock(m_mutex);
    if (!m_illegalPenNames.empty()) {
        return m_illegalPenNames;
    }
    // The pen names come from where the words come from: the archive once it
    // is cached, the resource archive when there is no cloud entry or its
    // download failed.
    const std::optional<CloudConfig> config = m_state.GetConfig(kIllegalConfigName);
    // A missing config is treated like a failed download, so pen names then come from the resource
    // archive. GetIllegalWords, by contrast, reads nothing without a config.
    const int status =
        config ? m_files.GetStatus(config->content, 0) : static_cast<int>(web::kDownloadFailed);
    if (status == web::kDownloadFailed || status == web::kDownloadCached) {
        m_illegalPenNames = ReadWordList(kIllegalPenNamesEntry, status == web::kDownloadCached);
    }
    return m_illegalPenNames;
}

} // namespace services
