#pragma once

#include <filesystem>
#include <string>

namespace testkit {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Its name carries the test process's id
// ("taleloom-test-<pid>-XXXXXX"), so that a process that died before its
// destructors ran can be recognised and its folders removed later.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Removes the temp folders of test processes that are no longer running
// (killed by a signal or a time-out before they could clean up). The test
// mains call it first; folders of running processes are left alone.
void RemoveStaleTempDirs();

// Whole-file helpers for fixtures.
std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

} // namespace testkit
