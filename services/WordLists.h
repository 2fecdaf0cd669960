#pragma once

#include "services/ServiceState.h"

#include <mutex>
#include <string>
#include <vector>

namespace core {
class ZipFileReader;
}
namespace web {
class CloudFileManager;
}

namespace services {

class CloudSettings;

// The forbidden words and pen names: from the archive the cloud entry
// "illegal_book_cfg" names once the file manager has it, else from the
// resource archive.
class WordLists {
public:
    // Everything given must outlive this object.
    WordLists(CloudSettings& settings, ServiceState& state, web::CloudFileManager& files,
              core::ZipFileReader& resources);

    // Settles where the forbidden words come from: the archive named by
    // "illegal_book_cfg" (queued for download when not cached), else
    // "illegal.txt" of the resource archive. True when the entry is held.
    bool GetIllegalConfig();
    // The forbidden words; empty while the archive is still on its way.
    std::vector<std::string> GetIllegalWords();
    // The forbidden pen names ("author_illegal.txt"), found the same way.
    std::vector<std::string> GetIllegalPenNames();

private:
    std::vector<std::string> ReadWordList(const char* entry, bool fromArchive);

    CloudSettings& m_settings;
    ServiceState& m_state;
    web::CloudFileManager& m_files;
    core::ZipFileReader& m_resources;

    std::mutex m_mutex;
    bool m_sourceSettled = false;
    std::vector<std::string> m_illegalWords;
    std::vector<std::string> m_illegalPenNames;
};

} // namespace services
