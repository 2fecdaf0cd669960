#include "library/CloudSync.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "support/core/Buffer.h"
#include "support/core/DebugOutput.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace library {

namespace {

// With an interval below one second the threads would spin on the folder
// and the server; a short pause keeps them responsive without that.
constexpr auto kShortPause = std::chrono::milliseconds(50);

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

UploadOutcome UploadNewest(CLocalBookStore& store, BookCloud& cloud,
                           const std::vector<LocalBookFile>& files, unsigned timeoutMs) {
    if (files.empty()) {
        return UploadOutcome::Nothing;
    }
    if (files.size() > 1 && core::DebugOutputEnabled()) {
        for (const LocalBookFile& file : files) {
            core::DebugOutput(file.fileName + "修改时间 = " + TimeText(file.modified) + "\r\n");
        }
    }
    const LocalBookFile& newest = files.front();
    const std::filesystem::path path =
        store.BookFolderPath(newest.account, newest.bookId) / newest.fileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return UploadOutcome::Nothing;
    }
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        // Gone since it was listed, or not readable now: try again next time.
        return UploadOutcome::Nothing;
    }
    // A save that will never decipher or load would otherwise stay pending
    // for ever and make every wait for the queue hang; the author is told.
    std::unique_ptr<book::CBook> loaded;
    if (book::DecryptLocalData(bytes)) {
        loaded = book::BookFromXml(book::PlainText(bytes));
    }
    if (!loaded) {
        store.SetAside(newest);
        return UploadOutcome::Damaged;
    }
    const core::ServiceResult saved =
        cloud.SaveBook(newest.bookId, book::BookToXml(loaded.get()), timeoutMs);
    if (!saved) {
        core::DebugOutput("保存失败! 书名 = " + path.string());
        store.AddFailure();
        return UploadOutcome::ServerFail;
    }
    store.AddSuffix({newest}, ".ok");
    if (files.size() > 1) {
        store.AddSuffix(std::vector<LocalBookFile>(files.begin() + 1, files.end()), ".skip");
    }
    store.ResetFailureCount();
    return UploadOutcome::Uploaded;
}

CloudSync::CloudSync(CLocalBookStore& store, BookCloud& cloud) : m_store(store), m_cloud(cloud) {}

CloudSync::~CloudSync() {
    Stop();
}

void CloudSync::Start() {
    std::lock_guard lock(m_mutex);
    if (m_upload.joinable()) {
        return;
    }
    m_stopping = false;
    m_upload = std::thread([this] { UploadLoop(); });
    m_cleanup = std::thread([this] { CleanupLoop(); });
}

void CloudSync::RequestStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void CloudSync::Stop() {
    RequestStop();
    if (m_upload.joinable()) {
        m_upload.join();
    }
    if (m_cleanup.joinable()) {
        m_cleanup.join();
    }
}

bool CloudSync::IsRunning() const {
    std::lock_guard lock(m_mutex);
    return m_upload.joinable() && !m_stopping;
}

void CloudSync::SetOpenBook(const std::string& account, std::int64_t bookId) {
    std::lock_guard lock(m_mutex);
    m_target = Target{account, bookId};
}

void CloudSync::SetRoundListener(ui::GuiThread& window, RoundListener listener) {
    m_window = &window;
    m_roundListener = std::move(listener);
}

std::int64_t CloudSync::OpenBookId() const {
    std::lock_guard lock(m_mutex);
    return m_target.bookId;
}

std::uint64_t CloudSync::UploadRounds() const {
    std::lock_guard lock(m_mutex);
    return m_rounds;
}

bool CloudSync::RoundUnderway() const {
    std::lock_guard lock(m_mutex);
    return m_roundUnderway;
}

CloudSync::Target CloudSync::CurrentTarget() const {
    std::lock_guard lock(m_mutex);
    return m_target;
}

CloudSync::Target CloudSync::BeginRound() {
    std::lock_guard lock(m_mutex);
    m_roundUnderway = m_target.IsBook();
    return m_target;
}

void CloudSync::EndRound() {
    std::lock_guard lock(m_mutex);
    m_roundUnderway = false;
}

bool CloudSync::Pause(int seconds) {
    std::unique_lock lock(m_mutex);
    const auto span = seconds < 1
                          ? std::chrono::duration_cast<std::chrono::milliseconds>(kShortPause)
                          : std::chrono::milliseconds(std::chrono::seconds(seconds));
    m_wake.wait_for(lock, span, [&] { return m_stopping; });
    return !m_stopping;
}

void CloudSync::UploadLoop() {
    do {
        const Target target = BeginRound();
        if (target.IsBook()) {
            const std::vector<LocalBookFile> files =
                m_store.ListFiles(target.account, target.bookId, "*.pbf", true);
            if (!files.empty()) {
                SyncRound round{
                    target.account, target.bookId, 0, UploadNewest(m_store, m_cloud, files), {}};
                {
                    std::lock_guard lock(m_mutex);
                    ++m_rounds;
                }
                if (m_window != nullptr && m_roundListener) {
                    round.counted = std::chrono::steady_clock::now();
                    round.pending = static_cast<int>(
                        m_store.ListFiles(target.account, target.bookId, "*.pbf", false).size());
                    m_window->Post([listener = m_roundListener, round = std::move(round)] {
                        listener(round);
                    });
                }
            }
        }
        EndRound();
    } while (Pause(m_cloud.Intervals().saveSeconds));
}

void CloudSync::CleanupLoop() {
    do {
        const Target target = CurrentTarget();
        if (target.IsBook()) {
            m_store.DeleteFiles(m_store.ListFiles(target.account, target.bookId, "*.skip", true));
            m_store.SetConfirmedToKeep(m_cloud.Intervals().keptCount);
            m_store.PruneConfirmed(target.account, target.bookId);
        }
    } while (Pause(m_cloud.Intervals().deleteSeconds));
}

} // namespace library
