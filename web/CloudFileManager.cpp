/*
 * Uploads files to the file server under one assigned id and keeps a local download cache fed by a
 * background queue. UploadFiles asks /dir/assign for an id and posts each file under it. Enqueue
 * adds entries, and ManagerLoop turns them into worker threads that run Download, which streams
 * into a temporary file and renames it into place. The queue entries, counters, worker records and
 * listener are shared under m_mutex. m_wake rouses the manager when work is queued, a worker
 * finishes or a stop begins. Nothing queued starts until StartDownloads has run.
 */
#include "web/CloudFileManager.h"

#include "book/FileAccess.h"
#include "support/core/DebugOutput.h"
#include "support/core/JsonEnvelope.h"
#include "support/core/Md5.h"
#include "support/network/HttpClient.h"
#include "web/ServerDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <unistd.h>

namespace web {

namespace {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    // -1 stands for no descriptor, which Close and the destructor treat as nothing to close.
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Close() {
        if (m_fd < 0) {
            return true;
        }
        // The number is forgotten even when close fails, so a second Close never closes a
        // descriptor number that may since have been reused.
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

// write may take fewer bytes than asked. The loop moves past what was written until everything is
// out, retries on EINTR and gives up on any other error.
bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The server name of file `index`: 0 (or a negative index) is the bare fid, and 1 or more adds a
// suffix. For fid "F", index 0 is "F" and index 2 is "F_2".
std::string RemoteName(const std::string& fid, int index) {
    return index >= 1 ? fid + "_" + std::to_string(index) : fid;
}

// Unlike RemoteName, this always adds the index, so log lines show index 0 as "F_0".
std::string EntryLabel(const std::string& fid, int index) {
    return fid + "_" + std::to_string(index);
}

} // namespace

// The upload of one file: the answer must be a JSON object with the strings
// "errcode", "fid", "fileName", "fileUrl" and the integer "size"; the file
// is stored when "errcode" is "0".
core::ServiceResult ReadUploadAnswer(std::string_view body) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    std::string errcode;
    std::string text;
    std::int64_t size = 0;
    // The values of "fid", "fileName" and "fileUrl" all land in one scratch string; only their
    // presence and type are checked.
    if (!document.IsObject() || !core::ReadString(document, "errcode", errcode) ||
        !core::ReadString(document, "fid", text) || !core::ReadString(document, "fileName", text) ||
        !core::ReadString(document, "fileUrl", text) || !core::ReadInt64(document, "size", size)) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    // A well-formed answer with any errcode other than "0" fails with an empty text, which
    // separates a refusal from a malformed answer.
    if (errcode != "0") {
        return core::ServiceResult::Failure({});
    }
    return core::ServiceResult::Success();
}

core::ServiceResult ReadAssignAnswer(std::string_view body, std::size_t count, std::string& fid) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure("解析服务器列表出错!");
    }
    if (!document.IsObject()) {
        return core::ServiceResult::Failure("服务器列表为空！");
    }
    static const std::pair<const char*, const char*> kRequired[] = {
        {"fid", "获取上传信息失败，fid不存在！"},
        {"url", "获取上传信息失败，url不存在！"},
        {"publicUrl", "获取上传信息失败，publicUrl不存在！"},
        {"count", "获取上传信息失败，count不存在！"},
    };
    // Presence is checked first, and the first missing key is named in the order fid, url,
    // publicUrl, count. A key that is present but has the wrong type fails below with one shared
    // text.
    for (const auto& [key, missing] : kRequired) {
        if (!document.HasMember(key)) {
            return core::ServiceResult::Failure(missing);
        }
    }
    std::string assignedFid;
    std::string url;
    std::string publicUrl;
    std::int64_t assigned = 0;
    if (!core::ReadString(document, "fid", assignedFid) ||
        !core::ReadString(document, "url", url) ||
        !core::ReadString(document, "publicUrl", publicUrl) ||
        !core::ReadInt64(document, "count", assigned)) {
        return core::ServiceResult::Failure("获取上传信息失败，fid类型错误！");
    }
    // The server's count must equal the number of files asked for. Three paths answered with
    // "count": 1 fail.
    if (assigned != static_cast<std::int64_t>(count)) {
        return core::ServiceResult::Failure("获取上传信息失败，count数量不匹配！");
    }
    // `fid` is written only on success.
    fid = std::move(assignedFid);
    return core::ServiceResult::Success();
}

CloudFileManager::CloudFileManager(const ServerDirectory& registry,
                                   std::filesystem::path cacheFolder, Options options)
    : m_registry(registry), m_cacheFolder(std::move(cacheFolder)), m_options(options) {}

CloudFileManager::~CloudFileManager() {
    Stop();
}

void CloudFileManager::StartDownloads() {
    std::lock_guard lock(m_mutex);
    // The manager starts at most once, and the stop flag keeps a manager thread from starting
    // after Stop has joined.
    if (m_started || m_stopping) {
        return;
    }
    m_started = true;
    m_manager = std::thread([this] { ManagerLoop(); });
}

void CloudFileManager::Stop() {
    std::thread manager;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The thread is taken out under the lock, so a second Stop (for example from the
        // destructor) finds nothing to join. The join happens outside the lock because ManagerLoop
        // needs the lock to see the flag.
        manager = std::move(m_manager);
    }
    m_wake.notify_all();
    if (manager.joinable()) {
        manager.join();
    }
    // The manager starts nothing more; wait for the downloads it started.
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // A running download sees m_stopping at its next progress call and ends as cancelled. The
        // list is swapped out so that the joins run without the lock those threads need in order
        // to finish.
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

core::ServiceResult CloudFileManager::UploadFiles(const std::vector<std::string>& paths,
                                                  std::string& fid,
                                                  const UploadProgress& progress) {
    // An empty list succeeds without contacting the server and leaves `fid` untouched.
    if (paths.empty()) {
        return core::ServiceResult::Success();
    }
    core::ServiceResult failure;
    const std::optional<network::ServerAddress> server =
        m_registry.Locate(network::kFileServer, failure);
    if (!server) {
        return failure;
    }
    std::string assignUrl = server->Url("/dir/assign");
    // A single file asks for one id without a count parameter. Three paths ask with
    // "/dir/assign?count=3".
    if (paths.size() > 1) {
        assignUrl += "?count=";
        assignUrl += std::to_string(paths.size());
    }
    std::string body;
    if (!network::HttpGet(assignUrl, body)) {
        return core::ServiceResult::Failure({});
    }
    std::string assigned;
    core::ServiceResult result = ReadAssignAnswer(body, paths.size(), assigned);
    if (!result) {
        return result;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // File i goes to the name RemoteName gives, so the first file uses the bare fid and the
        // later ones use fid_1, fid_2 and so on.
        const std::string remote = RemoteName(assigned, static_cast<int>(i));
        network::TransferProgress fileProgress;
        if (progress) {
            // The per-file callback tags each report with the file's number. It captures
            // `progress` by reference, which holds because it is used only during the HttpPostFile
            // call below.
            fileProgress = [&progress, i](std::int64_t sent, std::int64_t total) {
                return progress(i, sent, total);
            };
        }
        std::string answer;
        if (!network::HttpPostFile(server->Url("/") + remote, "uploadfile", paths[i], {}, answer,
                                   fileProgress)) {
            // Files already posted stay on the server, and `fid` is set only after every file has
            // succeeded.
            return core::ServiceResult::Failure({});
        }
        result = ReadUploadAnswer(answer);
        if (!result) {
            return result;
        }
    }
    fid = assigned;
    return core::ServiceResult::Success();
}

std::string CloudFileManager::GetLocalPath(const std::string& fid, int index) const {
    // The cache name is the MD5 hex of fid, so any fid gives a plain file name. Index 0 has no
    // suffix, and index 2 gives "<hex>_2".
    std::string name = core::Md5Hex(fid);
    if (index != 0) {
        name.push_back('_');
        name.append(std::to_string(index));
    }
    return (m_cacheFolder / name).string();
}

// Linear search of m_queue; the caller must hold m_mutex.
DownloadEntry* CloudFileManager::FindEntry(const std::string& fid, int index) {
    for (DownloadEntry& entry : m_queue) {
        if (entry.fid == fid && entry.index == index) {
            return &entry;
        }
    }
    return nullptr;
}

const DownloadEntry* CloudFileManager::FindEntry(const std::string& fid, int index) const {
    // Shares the non-const search. The pointer it returns points into m_queue and is usable only
    // while the lock stays held.
    return const_cast<CloudFileManager*>(this)->FindEntry(fid, index);
}

int CloudFileManager::GetStatus(const std::string& fid, int index, DownloadEntry* entry) const {
    const bool tracing = core::DebugOutputEnabled();
    auto trace = [&](int step) {
        if (!tracing) {
            return;
        }
        core::DebugOutput("DownloadQueueGet --- " + std::to_string(step) + "    strFID = " + fid +
                          "  index = " + std::to_string(index));
    };
    trace(0);
    // Starts as invalid, and only a valid request is looked up.
    DownloadEntry found{fid, index, kDownloadInvalid, 0, 0, {}};
    if (fid.empty() || index < 0) {
        trace(1);
    } else {
        bool queued = false;
        {
            std::lock_guard lock(m_mutex);
            if (const DownloadEntry* held = FindEntry(fid, index)) {
                // A copy is taken so that the answer stays usable after the lock is released.
                found = *held;
                queued = true;
            }
        }
        if (queued) {
            trace(2);
        } else {
            std::error_code error;
            // The file check runs without the lock. A file outside the queue counts as cached as
            // soon as its cache name exists, and an error while checking counts as absent.
            const bool cached = std::filesystem::exists(GetLocalPath(fid, index), error);
            found.status = cached ? kDownloadCached : kDownloadAbsent;
            trace(cached ? 3 : 4);
        }
    }
    if (entry != nullptr) {
        *entry = found;
    }
    return found.status;
}

bool CloudFileManager::Enqueue(const std::string& fid, int index) {
    // This first look settles the common cases. The decision is made again below under the lock,
    // since another thread may have queued the file in the meantime.
    const int status = GetStatus(fid, index);
    if (status == kDownloadInvalid) {
        return false;
    }
    if (status == kDownloadCached || status == kDownloadQueued || status == kDownloadRunning) {
        return true;
    }
    {
        std::lock_guard lock(m_mutex);
        if (DownloadEntry* entry = FindEntry(fid, index)) {
            if (entry->status == kDownloadQueued || entry->status == kDownloadRunning ||
                entry->status == kDownloadCached) {
                return true; // another caller was quicker
            }
            // A failed entry is taken up again in place, so that its status
            // is what callers see from now on.
            *entry = DownloadEntry{fid, index, kDownloadQueued, 0, 0, {}};
        } else {
            m_queue.push_back(DownloadEntry{fid, index, kDownloadQueued, 0, 0, {}});
        }
        // m_pending counts the entries in kDownloadQueued; ManagerLoop takes one off for each
        // download it starts.
        ++m_pending;
    }
    m_wake.notify_all();
    return true;
}

bool CloudFileManager::Forget(const std::string& fid, int index) {
    if (fid.empty() || index < 0) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (const DownloadEntry* entry = FindEntry(fid, index)) {
        if (entry->status == kDownloadQueued || entry->status == kDownloadRunning) {
            // A refusal here leaves both the entry and any cached file in place.
            return false;
        }
        std::erase_if(m_queue, [&](const DownloadEntry& held) {
            return held.fid == fid && held.index == index;
        });
    }
    std::error_code error;
    // With this overload, removing a file that does not exist sets no error, so forgetting
    // something never cached still returns true.
    std::filesystem::remove(GetLocalPath(fid, index), error);
    return !error;
}

bool CloudFileManager::AddToCache(const std::string& fid, int index,
                                  const std::filesystem::path& source) {
    if (fid.empty() || index < 0) {
        return false;
    }
    // The lock is held for the whole copy, so no Enqueue or download start for this file can run
    // in between.
    std::lock_guard lock(m_mutex);
    if (const DownloadEntry* entry = FindEntry(fid, index)) {
        if (entry->status == kDownloadQueued || entry->status == kDownloadRunning) {
            return false;
        }
    }
    const std::filesystem::path target = GetLocalPath(fid, index);
    std::error_code error;
    std::filesystem::create_directories(m_cacheFolder, error);
    // The temporary name is ".<cache name>.copy" in the cache folder itself, so the rename
    // replaces the target in one step. A copy left over from an earlier failure is overwritten.
    std::string name = ".";
    name.append(target.filename().string()).append(".copy");
    const std::filesystem::path temp = m_cacheFolder / name;
    if (!std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing,
                                    error) ||
        std::rename(temp.c_str(), target.c_str()) != 0) {
        std::filesystem::remove(temp, error);
        return false;
    }
    book::SyncDirectory(m_cacheFolder);
    // An entry left from a failed download would hide the cached file.
    std::erase_if(
        m_queue, [&](const DownloadEntry& held) { return held.fid == fid && held.index == index; });
    return true;
}

void CloudFileManager::SetProgressListener(ProgressListener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

int CloudFileManager::ActiveCount() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

// Moves out the threads of workers that have marked themselves done and drops their records. The
// caller joins them after releasing m_mutex.
std::vector<std::thread> CloudFileManager::TakeFinishedWorkers() {
    std::vector<std::thread> finished;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            finished.push_back(std::move(it->thread));
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

void CloudFileManager::ManagerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Wakes to stop, to start a queued entry when a slot is free, or to reap a finished
        // worker. Any other notification goes back to waiting.
        m_wake.wait(lock, [this] {
            const bool canStart = m_pending > 0 && m_active < kMaxActive;
            const bool finished = std::any_of(m_workers.begin(), m_workers.end(),
                                              [](const Worker& worker) { return worker.done; });
            return m_stopping || canStart || finished;
        });
        std::vector<std::thread> finished = TakeFinishedWorkers();
        if (!finished.empty()) {
            // The joins run unlocked because a finished worker may still be returning after
            // releasing the lock, and other callers would otherwise wait on m_mutex during the
            // join.
            lock.unlock();
            for (std::thread& thread : finished) {
                thread.join();
            }
            lock.lock();
        }
        // The stop check comes after reaping, so threads that finished are joined here and the
        // rest are joined by Stop.
        if (m_stopping) {
            return;
        }
        if (m_pending == 0 || m_active >= kMaxActive) {
            continue;
        }
        // Each pass starts one download, the first queued entry in queue order. If more can start,
        // the wait predicate is already true and the next pass begins at once.
        for (DownloadEntry& entry : m_queue) {
            if (entry.status != kDownloadQueued) {
                continue;
            }
            entry.status = kDownloadRunning;
            entry.startTick = std::chrono::steady_clock::now();
            --m_pending;
            ++m_active;
            // m_workers is a std::list, so the reference captured below stays valid while other
            // workers are added or erased.
            Worker& worker = m_workers.emplace_back();
            // The new thread cannot mark itself done before this assignment:
            // that needs the lock held here.
            worker.thread = std::thread([this, fid = entry.fid, index = entry.index, &worker] {
                Download(fid, index);
                // The count and done flag change under the lock. The notify then lets the manager
                // reap this thread and start another download.
                std::lock_guard end(m_mutex);
                --m_active;
                worker.done = true;
                m_wake.notify_all();
            });
            break;
        }
    }
}

void CloudFileManager::SetStatus(const std::string& fid, int index, int status) {
    std::lock_guard lock(m_mutex);
    if (DownloadEntry* entry = FindEntry(fid, index)) {
        // An entry that is no longer queued is left unchanged, and nothing is recorded.
        entry->status = status;
    }
}

void CloudFileManager::Download(std::string fid, int index) {
    const std::string label = EntryLabel(fid, index);
    const network::ServerAddress server = m_registry.GetServer(network::kFileServer);
    // Without a known file server, the status is set before any file is created in the cache.
    if (!server.Known()) {
        SetStatus(fid, index, kDownloadNoServer);
        return;
    }
    const std::string url = server.Url("/") + RemoteName(fid, index);
    const std::filesystem::path target = GetLocalPath(fid, index);

    // The body goes to a hidden temporary file next to the cache name.
    std::error_code error;
    std::filesystem::create_directories(m_cacheFolder, error);
    // For a cache name "<hex>_2", the template is "<folder>/.<hex>_2.XXXXXX". mkostemp replaces
    // the six X with a unique suffix, opens the file and sets close-on-exec.
    std::string temp = m_cacheFolder / ".";
    temp.append(target.filename().string()).append(".XXXXXX");
    FileDescriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.Get() < 0) {
        core::DebugOutput("[DOWNLOAD]savefile failed! fid=" + label);
        SetStatus(fid, index, kDownloadWriteFailed);
        return;
    }

    bool writeFailed = false;
    int endStatus = 0; // set by the progress rule when it ends the transfer
    auto lastChange = std::chrono::steady_clock::now();
    const network::DownloadSink sink = [&](const char* data, std::size_t length) {
        // A failed write stops the transfer through the false return and records why, so the end
        // status can tell a disk error from a network one.
        writeFailed = !WriteAll(file.Get(), data, length);
        return !writeFailed;
    };
    const network::TransferProgress progress = [&](std::int64_t received, std::int64_t total) {
        ProgressListener listener;
        {
            std::lock_guard lock(m_mutex);
            DownloadEntry* entry = FindEntry(fid, index);
            if (entry == nullptr) {
                // If the entry is missing from the queue, the transfer stops.
                return false;
            }
            // The end status is told once the partial file is gone (below),
            // so that whoever sees it finds no file of the transfer.
            if (m_stopping) {
                endStatus = kDownloadCancelled;
                core::DebugOutput("[DOWNLOAD]download cancel! fid=" + label);
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            entry->total = total;
            // Stalls are measured from the last change in the received count. lastChange starts
            // when the download starts, so a server that sends nothing at all also runs into the
            // 60000 ms default limit.
            if (received != entry->size) {
                entry->size = received;
                lastChange = now;
            } else if (now - lastChange > m_options.stallLimit) {
                // Applies whether or not the server told the size: a server
                // that stops sending must never hold a download for ever.
                endStatus = kDownloadFailed;
                core::DebugOutput("[DOWNLOAD]download timeout! fid=" + label +
                                  " DownloadedSize=" + std::to_string(received));
                return false;
            }
            if (core::DebugOutputEnabled()) {
                core::DebugOutput("[DOWNLOAD]download update! fid=" + label +
                                  " DownloadedSize=" + std::to_string(received));
            }
            // The listener is copied under the lock and called after the lock is released, so it
            // may call back into the manager, for example GetStatus, without deadlock.
            listener = m_listener;
        }
        if (listener) {
            listener(fid, index, received, total);
        }
        return true;
    };

    const network::DownloadOutcome outcome = network::HttpDownload(url, sink, progress);
    int status = kDownloadCached;
    if (!outcome.transferred) {
        // The reason set by the progress rule (cancel or stall) comes first, then a write failure,
        // and otherwise the network error in the outcome.
        if (endStatus != 0) {
            status = endStatus;
        } else if (writeFailed) {
            core::DebugOutput("[DOWNLOAD]savefile failed! fid=" + label);
            status = kDownloadWriteFailed;
        } else {
            core::DebugOutput("[DOWNLOAD]download failed! fid=" + label + " err=" + outcome.error);
            status = kDownloadFailed;
        }
    } else if (::fsync(file.Get()) != 0 || !file.Close() ||
               std::rename(temp.c_str(), target.c_str()) != 0) {
        core::DebugOutput("[DOWNLOAD]savefile failed! fid=" + label);
        status = kDownloadWriteFailed;
    } else {
        book::SyncDirectory(m_cacheFolder);
        core::DebugOutput("[DOWNLOAD]download OK! fid=" + label);
    }
    // Every failure removes the temporary file. After success, the rename has already moved it to
    // the cache name.
    if (status != kDownloadCached) {
        file.Close();
        ::unlink(temp.c_str());
    }
    SetStatus(fid, index, status);
}

} // namespace web
