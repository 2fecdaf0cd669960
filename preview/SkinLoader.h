#pragma once

#include <string>

namespace web {
class CloudFileManager;
class StyleCatalogue;
} // namespace web

namespace preview {

// Finds a book's own skin through the style list and fetches it through the
// file cache. The preview asks once when the book or its style changes and
// then polls while a download is awaited; a skin that is unknown, cannot be
// downloaded or is not at hand gives the default skin.
class SkinLoader {
public:
    enum class Outcome {
        UseDefault, // no skin of its own, or its download failed
        Waiting,    // downloading: poll again
        Ready,      // the archive is at `path`
    };
    struct Step {
        Outcome outcome = Outcome::UseDefault;
        std::string path;
    };

    // Both must outlive the loader.
    SkinLoader(const web::StyleCatalogue& styles, web::CloudFileManager& files)
        : m_styles(styles), m_files(files) {}

    // The skin of the style named `styleName`.
    Step Request(const std::string& styleName);
    // While waiting: the download's state now.
    Step Poll();
    bool IsWaiting() const { return m_waiting; }
    // Stops waiting (another book, or the window closes).
    void Cancel();

private:
    Step Examine(bool mayQueue);

    const web::StyleCatalogue& m_styles;
    web::CloudFileManager& m_files;
    std::string m_fid;
    bool m_waiting = false;
};

} // namespace preview
