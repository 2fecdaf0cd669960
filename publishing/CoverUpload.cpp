/*
 * Runs one cover upload on a worker thread. Start sets m_busy, the worker calls UploadFiles with a
 * progress reporter, and each result is posted to the window thread holding only a weak pointer to
 * m_busy. The posted completion, not the worker, clears the flag, so Busy stays true until done
 * has run.
 */
#include "publishing/CoverUpload.h"

#include "support/ui/GuiThread.h"
#include "web/CloudFileManager.h"

#include <algorithm>
#include <cstdint>

namespace publishing {

CoverUpload::CoverUpload(web::CloudFileManager& files, ui::GuiThread& gui)
    : m_files(files), m_gui(gui) {}

CoverUpload::~CoverUpload() {
    // Joined before the reset, so the worker, which uses this object's members, has finished
    // first.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Posted actions that run later see the upload gone.
    m_busy.reset();
}

bool CoverUpload::Start(std::vector<std::string> paths, Progress progress, Done done) {
    if (*m_busy) {
        return false;
    }
    // A finished worker is still joinable. Assigning over a joinable std::thread calls
    // std::terminate, so it is joined here.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    *m_busy = true;
    std::weak_ptr<bool> alive = m_busy;
    m_worker = std::thread([this, alive, paths = std::move(paths), progress = std::move(progress),
                            done = std::move(done)] {
        // count is at least 1, so an empty path list never divides by zero. Percent is finished
        // files plus the current file's fraction, over the file count: file 1 of 2, half sent,
        // gives 100*(1+0.5)/2 = 75.
        const std::size_t count = std::max<std::size_t>(paths.size(), 1);
        int lastPercent = -1;
        const auto report = [&](std::size_t file, std::int64_t sent, std::int64_t total) {
            const double part = total > 0 ? static_cast<double>(sent) / total : 0.0;
            const int percent =
                static_cast<int>(100.0 * (static_cast<double>(file) + part) / count);
            // Only a changed percentage is posted.
            if (percent != lastPercent && progress) {
                lastPercent = percent;
                m_gui.Post([alive, progress, percent] {
                    if (alive.lock()) {
                        progress(std::clamp(percent, 0, 100));
                    }
                });
            }
            return true;
        };
        std::string fid;
        const core::ServiceResult result = m_files.UploadFiles(paths, fid, report);
        m_gui.Post([alive, done, result, fid] {
            const std::shared_ptr<bool> busy = alive.lock();
            if (!busy) {
                return;
            }
            *busy = false;
            if (done) {
                done(result, fid);
            }
        });
    });
    return true;
}

} // namespace publishing
