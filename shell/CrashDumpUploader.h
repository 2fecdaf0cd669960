#pragma once

#include "support/core/ServiceResult.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace shell {

// Sends the crash dumps that earlier runs left ("*.dmp" in the given
// folders) to the client-log service, in the background: a first pass after
// a short wait, then one pass every few minutes. A dump is removed only once
// the service accepted it; one that cannot be sent stays for the next pass or
// the next start. Only regular files are sent (a link named like a dump is
// left alone). Stop() wakes the thread and joins it; a transfer in progress
// ends first.
class CrashDumpUploader {
public:
    struct Timing {
        std::chrono::milliseconds firstPass{5000};
        std::chrono::milliseconds betweenFiles{5000};
        std::chrono::milliseconds betweenPasses{300000};
    };
    // Sends one file; success when the service kept it.
    using Upload = std::function<core::ServiceResult(const std::string& path)>;

    CrashDumpUploader(std::vector<std::filesystem::path> folders, Upload upload, Timing timing);
    CrashDumpUploader(std::vector<std::filesystem::path> folders, Upload upload)
        : CrashDumpUploader(std::move(folders), std::move(upload), Timing{}) {}
    // Stop().
    ~CrashDumpUploader();
    CrashDumpUploader(const CrashDumpUploader&) = delete;
    CrashDumpUploader& operator=(const CrashDumpUploader&) = delete;

    void Start();
    void Stop();

    // The dumps waiting in `folders`, oldest name first.
    static std::vector<std::filesystem::path>
    FindDumps(const std::vector<std::filesystem::path>& folders);
    // Passes completed so far (tests wait for them).
    int Passes() const;

private:
    void Run(std::stop_token stop);
    // Waits `period` or until stopped; false when stopped.
    bool Sleep(const std::stop_token& stop, std::chrono::milliseconds period);

    const std::vector<std::filesystem::path> m_folders;
    const Upload m_upload;
    const Timing m_timing;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    int m_passes = 0;
    std::jthread m_thread;
};

} // namespace shell
