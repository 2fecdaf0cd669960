/*
 * Checks where the default data folder lands. An absolute XDG_DATA_HOME is used as the base. An
 * unset, empty or relative one falls back to HOME's .local/share. The name gains _inhouse when an
 * entry called inhouse, file or folder, exists in the working folder. Two scoped helpers set an
 * environment variable and the working folder and put both back when destroyed, so every case
 * starts from a known state.
 */
#include "library/DataFolder.h"

#include "tests/common/TempDir.h"

#include <cstdlib>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        // The old value is copied into a string because the pointer getenv returns may not stay
        // valid once setenv or unsetenv change the same variable.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        // A null value removes the variable, which is how the cases test an unset XDG_DATA_HOME.
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Points at the caller's string, which must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Works in another folder for the life of the object.
class WorkingFolder {
public:
    // current_path throws when the folder cannot be entered, so nothing is left to restore in that
    // case.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_old;
};

} // namespace

TEST(DataFolder, FollowsXdgDataHomeAndTheInhouseMarker) {
    testkit::TempDir cwd;
    // The marker is created in the working folder, so the test moves into a fresh temporary one it
    // can change freely.
    WorkingFolder working(cwd.Path());
    // A fixed HOME makes every fallback path predictable.
    EnvVar home("HOME", "/home/writer");
    enum Marker { kNone, kFile, kFolder };
    const struct {
        const char* xdg;
        Marker inhouse;
        const char* folder;
    } cases[] = {
        {"/data/xdg", kNone, "/data/xdg/QTN"},
        {nullptr, kNone, "/home/writer/.local/share/QTN"},
        {"", kNone, "/home/writer/.local/share/QTN"},
        {"relative/path", kNone, "/home/writer/.local/share/QTN"}, // not absolute: ignored
        {"/data/xdg", kFile, "/data/xdg/QTN_inhouse"},
        {nullptr, kFile, "/home/writer/.local/share/QTN_inhouse"},
        {"/data/xdg", kFolder, "/data/xdg/QTN_inhouse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " marker " +
                     std::to_string(c.inhouse));
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        // Clears the previous case's marker; remove_all handles both the file and the folder form
        // and does nothing when it is absent.
        std::filesystem::remove_all(cwd / "inhouse");
        if (c.inhouse == kFile) {
            testkit::WriteText(cwd / "inhouse", "");
        } else if (c.inhouse == kFolder) {
            std::filesystem::create_directory(cwd / "inhouse");
        }
        EXPECT_EQ(library::DefaultDataFolder(), std::filesystem::path(c.folder));
        EXPECT_FALSE(std::filesystem::exists(c.folder)) << "only computed, never created";
    }
}
