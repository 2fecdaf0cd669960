#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace web {

// Where a file of the file server stands in the download cache.
enum DownloadStatus : int {
    kDownloadCached = 0,
    kDownloadQueued = 1,
    kDownloadRunning = 2,
    kDownloadInvalid = -995,     // empty fid or negative index
    kDownloadCancelled = -996,   // the manager stopped during the transfer
    kDownloadWriteFailed = -997, // transferred, but the cache file could not be written
    kDownloadNoServer = -998,    // no file server is known
    kDownloadFailed = -999,      // the transfer failed or stalled
    kDownloadAbsent = -1000,     // neither cached nor queued
};

struct DownloadEntry {
    std::string fid;
    int index = 0;
    int status = kDownloadQueued;
    std::int64_t size = 0;  // bytes received so far
    std::int64_t total = 0; // the file's size once the server told it, else 0
    std::chrono::steady_clock::time_point startTick;
};

// The file server's answers, read without the transfer. The assign answer
// for `count` files gives the file id; the upload answer says whether the
// file was stored (an empty failure text when the server refused it).
core::ServiceResult ReadAssignAnswer(std::string_view body, std::size_t count, std::string& fid);
core::ServiceResult ReadUploadAnswer(std::string_view body);

// Files on the file server: uploads under one assigned file id, and the
// "CloudFile" download cache with its queue. The file (fid, index) is cached
// as the MD5 hex of fid, followed by "_" + index when index is not 0; on the
// server it is fid, or fid + "_" + index for the further files of an upload.
//
// A manager thread starts queued downloads, at most kMaxActive at once, each
// on a thread of its own. A download that receives nothing for the stall
// limit (60 s) ends with kDownloadFailed. Downloads are written to a
// temporary name in the cache folder and renamed once complete, so a cached
// name always holds a whole file. Callers poll GetStatus and read the file
// from GetLocalPath once the status is kDownloadCached; a progress listener
// may follow the transfers. Stop() ends everything and joins every thread.
//
// Any thread may call any function; the queue and counts are under one lock.
class CloudFileManager {
public:
    static constexpr int kMaxActive = 9;

    struct Options {
        std::chrono::milliseconds stallLimit{60000};
    };

    // Progress of a download: (fid, index, bytes received, total or 0).
    // Called on the download's thread with no lock held.
    using ProgressListener = std::function<void(const std::string& fid, int index,
                                                std::int64_t received, std::int64_t total)>;
    // Progress of an upload: (file number from 0, bytes sent, bytes of that
    // file's request). Returning false abandons the upload.
    using UploadProgress =
        std::function<bool(std::size_t file, std::int64_t sent, std::int64_t total)>;

    // `registry` must outlive the manager; the cache folder is created on
    // first use.
    CloudFileManager(const ServerDirectory& registry, std::filesystem::path cacheFolder,
                     Options options);
    CloudFileManager(const ServerDirectory& registry, std::filesystem::path cacheFolder)
        : CloudFileManager(registry, std::move(cacheFolder), Options{}) {}
    // Stop().
    ~CloudFileManager();
    CloudFileManager(const CloudFileManager&) = delete;
    CloudFileManager& operator=(const CloudFileManager&) = delete;

    // Starts the manager thread; a second call does nothing, and so does a
    // call after Stop().
    void StartDownloads();
    // Sets the stop flag, cancels running downloads (kDownloadCancelled) and
    // joins the manager and every download thread. Queued entries stay queued.
    void Stop();

    // Uploads the files in the given order under one file id from the file
    // server and returns it in `fid`. No files: success, nothing sent. The
    // first file that fails ends the upload.
    core::ServiceResult UploadFiles(const std::vector<std::string>& paths, std::string& fid,
                                    const UploadProgress& progress = {});

    std::string GetLocalPath(const std::string& fid, int index) const;
    // The status of (fid, index); `entry` (optional) receives the queue entry
    // or, outside the queue, fid, index and status.
    int GetStatus(const std::string& fid, int index, DownloadEntry* entry = nullptr) const;
    // Queues the file unless it is cached, queued or downloading. A file whose
    // last download failed is queued again. False for an invalid request.
    bool Enqueue(const std::string& fid, int index);

    // Deletes the cached file of (fid, index) and drops its queue entry, so
    // that the next Enqueue downloads it afresh. False, changing nothing,
    // while that file is queued or downloading.
    bool Forget(const std::string& fid, int index);

    // Puts a copy of the local file `source` into the cache as (fid, index),
    // as a download would (written under a temporary name, then renamed), so
    // that a file just uploaded needs no download. False, changing nothing,
    // for an invalid request, while that file is queued or downloading, or
    // when the copy cannot be made.
    bool AddToCache(const std::string& fid, int index, const std::filesystem::path& source);

    void SetProgressListener(ProgressListener listener);

    // Downloads running now (for a progress display).
    int ActiveCount() const;
    const std::filesystem::path& CacheFolder() const { return m_cacheFolder; }

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };

    DownloadEntry* FindEntry(const std::string& fid, int index);
    const DownloadEntry* FindEntry(const std::string& fid, int index) const;
    void SetStatus(const std::string& fid, int index, int status);
    void ManagerLoop();
    void Download(std::string fid, int index);
    // Joins finished download threads. Called with m_mutex held.
    std::vector<std::thread> TakeFinishedWorkers();

    const ServerDirectory& m_registry;
    const std::filesystem::path m_cacheFolder;
    const Options m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // an entry was queued, a download ended, or stop
    std::vector<DownloadEntry> m_queue;
    int m_pending = 0;
    int m_active = 0;
    bool m_started = false;
    bool m_stopping = false;
    ProgressListener m_listener;
    std::list<Worker> m_workers;
    std::thread m_manager;
};

} // namespace web
