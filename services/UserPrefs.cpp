/*
 * Maps each account to its own preference file in the data folder and reads or writes the preview
 * flag through the state-file helpers. Load fixes the file that Save writes to afterwards.
 */
#include "services/UserPrefs.h"

#include "services/StateFile.h"

#include <cstdio>
#include <system_error>

namespace services {

UserPrefs::UserPrefs(std::filesystem::path dataFolder) : m_dataFolder(std::move(dataFolder)) {}

std::string UserPrefs::FileNameFor(std::string_view account) {
    std::string name = "user_";
    for (const char c : account) {
        if (c == '/' || c == '%' || c == '\0') {
            char escaped[4];
            // The 4-byte buffer holds three characters and the terminator. For example, the
            // account "a/b%" becomes user_a%2Fb%25.cfg.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        } else {
            name += c;
        }
    }
    name += ".cfg";
    return name;
}

bool UserPrefs::Load(std::string_view account) {
    if (account.empty()) {
        return false;
    }
    // The file is set before the read, so Save targets this account's file even when reading
    // fails.
    m_file = m_dataFolder / FileNameFor(account);
    std::error_code error;
    // Only a clean "does not exist" counts as missing. When the check itself reports an error, the
    // read below decides the result.
    if (!std::filesystem::exists(m_file, error) && !error) {
        return true;
    }
    pugi::xml_document document;
    std::string parserText;
    if (ReadStateFile(m_file, document, parserText) != StateFileStatus::Ok) {
        return false;
    }
    m_previewShown = document.child("cfg").attribute("preview").as_bool();
    return true;
}

bool UserPrefs::Save() const {
    if (m_file.empty()) {
        return false;
    }
    pugi::xml_document document;
    NewStateDocument(document, "cfg").append_attribute("preview") = m_previewShown;
    return WriteStateFile(m_file, document, 0600) == StateWriteStatus::Ok;
}

} // namespace services
