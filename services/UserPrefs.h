#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace services {

// One author's preferences, kept in "user_<account>.cfg" in the data folder:
// whether the phone preview is shown. Used from the user-interface thread.
class UserPrefs {
public:
    explicit UserPrefs(std::filesystem::path dataFolder);

    // The file name for an account. The account is outside input, so the
    // characters that could leave the data folder or cut the name short
    // ('/', NUL) are written as %XX, and so is '%' itself, keeping distinct
    // accounts apart; every other byte is kept.
    static std::string FileNameFor(std::string_view account);

    // Reads the account's file (after login); later saves go to the same
    // file. "preview" sets the flag (false when absent). A missing file
    // leaves the flag as it is and succeeds; a file that cannot be read,
    // deciphered or parsed leaves it too and fails. An empty account fails.
    bool Load(std::string_view account);

    // Writes the flag to the file of the last loaded account. False when no
    // account was loaded or the file cannot be written.
    bool Save() const;

    bool GetPreviewShown() const { return m_previewShown; }
    void SetPreviewShown(bool shown) { m_previewShown = shown; }

private:
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_file;
    bool m_previewShown = false;
};

} // namespace services
