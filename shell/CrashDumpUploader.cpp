/*
 * Uploads crash dumps on a background thread. Start launches a jthread running Run, which waits
 * firstPass and then repeats passes. Each pass lists the ".dmp" files of the folders in sorted
 * order and hands them one by one to the upload callback, pausing betweenFiles. It deletes each
 * sent file, or moves it into the temp folder when deletion fails, counts the pass, and sleeps
 * betweenPasses. Stop, also called by the destructor, requests stop and joins. The stop request
 * wakes the waits in Sleep, so shutdown does not wait out a period.
 */
#include "shell/CrashDumpUploader.h"

#include "support/core/DebugOutput.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace shell {

CrashDumpUploader::CrashDumpUploader(std::vector<std::filesystem::path> folders, Upload upload,
                                     Timing timing)
    : m_folders(std::move(folders)), m_upload(std::move(upload)), m_timing(timing) {}

CrashDumpUploader::~CrashDumpUploader() {
    Stop();
}

void CrashDumpUploader::Start() {
    // A second Start does nothing, and no thread is started without an upload callback.
    if (m_thread.joinable() || !m_upload) {
        return;
    }
    m_thread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void CrashDumpUploader::Stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

int CrashDumpUploader::Passes() const {
    std::lock_guard lock(m_mutex);
    return m_passes;
}

std::vector<std::filesystem::path>
CrashDumpUploader::FindDumps(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> dumps;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // An error opening or advancing a folder just ends that folder's listing.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::filesystem::path& path = it->path();
            std::error_code statusError;
            // symlink_status: a link is never followed to whatever it names.
            if (path.extension() == ".dmp" &&
                std::filesystem::symlink_status(path, statusError).type() ==
                    std::filesystem::file_type::regular) {
                dumps.push_back(path);
            }
        }
    }
    // Sorting by path gives a stable upload order across passes.
    std::sort(dumps.begin(), dumps.end());
    return dumps;
}

bool CrashDumpUploader::Sleep(const std::stop_token& stop, std::chrono::milliseconds period) {
    std::unique_lock lock(m_mutex);
    // The predicate is always false, so the wait ends only on timeout or a stop request. True
    // means the full period passed.
    m_wake.wait_for(lock, stop, period, [] { return false; });
    return !stop.stop_requested();
}

void CrashDumpUploader::Run(std::stop_token stop) {
    if (!Sleep(stop, m_timing.firstPass)) {
        return;
    }
    for (;;) {
        const std::vector<std::filesystem::path> dumps = FindDumps(m_folders);
        for (std::size_t i = 0; i < dumps.size(); ++i) {
            if (i > 0 && !Sleep(stop, m_timing.betweenFiles)) {
                return;
            }
            const core::ServiceResult sent = m_upload(dumps[i].string());
            // A failed upload is logged and its file left in place for the next pass.
            if (!sent) {
                core::DebugOutput("[CRASH] upload of " + dumps[i].string() +
                                  " failed: " + sent.error);
                continue;
            }
            std::error_code error;
            if (!std::filesystem::remove(dumps[i], error) || error) {
                // Out of the way under a temporary name, so it is not sent
                // again; the temp folder is cleaned by the system.
                std::string name =
                    (std::filesystem::temp_directory_path(error) / "QuentaBook_XXXXXX").string();
                const int fd = ::mkstemp(name.data());
                if (fd >= 0) {
                    ::close(fd);
                    std::filesystem::rename(dumps[i], name, error);
                    // If the move fails, the placeholder is removed and the dump stays, to be
                    // tried again next pass.
                    if (error) {
                        std::filesystem::remove(name, error);
                    }
                }
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Counted under the mutex that Passes() reads with.
            ++m_passes;
        }
        if (!Sleep(stop, m_timing.betweenPasses)) {
            return;
        }
    }
}

} // namespace shell
