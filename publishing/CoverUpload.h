#pragma once

#include "support/core/ServiceResult.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ui {
class GuiThread;
}
namespace web {
class CloudFileManager;
}

namespace publishing {

// One cover upload at a time, off the window thread: the files go to the
// file server under one file id (the small copy first, as the dialogs give
// them), and the progress and the outcome come back through the window
// thread's queue. Destroying it waits for a running upload; an outcome
// still queued then finds the upload gone and is dropped.
class CoverUpload {
public:
    // Percent of all bytes sent, 0 to 100.
    using Progress = std::function<void(int percent)>;
    // The outcome and, on success, the file id.
    using Done = std::function<void(const core::ServiceResult& result, const std::string& fid)>;

    // Both must outlive the upload.
    CoverUpload(web::CloudFileManager& files, ui::GuiThread& gui);
    ~CoverUpload();
    CoverUpload(const CoverUpload&) = delete;
    CoverUpload& operator=(const CoverUpload&) = delete;

    // Starts the upload; false (nothing started) while one is running.
    // `progress` and `done` run on the window thread.
    bool Start(std::vector<std::string> paths, Progress progress, Done done);
    bool Busy() const { return *m_busy; }

private:
    web::CloudFileManager& m_files;
    ui::GuiThread& m_gui;
    // Shared with the posted actions, which run only while it is alive.
    std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
    std::thread m_worker;
};

} // namespace publishing
