#include "library/CloudSync.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "support/core/Buffer.h"
#include "support/core/DebugOutput.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace library {

namespace {

// With an interval below one second the threads would spin on the folder
// and the server; a short pause keeps them responsive without that.
constexpr auto kShortPause = std::chrono::milliseconds(50);
constexpr auto kBackOffFloor = std::chrono::milliseconds(250);
constexpr auto kBackOffCeiling = std::chrono::milliseconds(2000);

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

unsigned UploadTimeoutMs(std::size_t bytes) {
    // Ten seconds as for every other save, and a second more for each
    // 256 KiB (a slow uplink of about 2 Mbit/s), up to five minutes.
    constexpr std::size_t kBytesPerSecond = 256 * 1024;
    constexpr std::size_t kMaxMs = 300000;
    return static_cast<unsigned>(std::min(kMaxMs, 10000 + bytes / kBytesPerSecond * 1000));
}

NewestSave ReadNewest(CLocalBookStore& store, const std::vector<LocalBookFile>& files) {
    NewestSave read;
    if (files.empty()) {
        return read;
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
        return read;
    }
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        // Gone since it was listed, or not readable now: try again next time.
        return read;
    }
    // A save that will never decipher or load would otherwise stay pending
    // for ever and make every wait for the queue hang; the author is told.
    std::unique_ptr<book::CBook> loaded;
    if (book::DecryptLocalData(bytes)) {
        loaded = book::BookFromXml(book::PlainText(bytes));
    }
    if (!loaded) {
        store.SetAside(newest);
        read.outcome = UploadOutcome::Damaged;
        return read;
    }
    read.xml = book::BookToXml(loaded.get());
    read.outcome = UploadOutcome::Uploaded;
    return read;
}

void SettleUploaded(CLocalBookStore& store, const std::vector<LocalBookFile>& files) {
    if (files.empty()) {
        return;
    }
    store.AddSuffix({files.front()}, ".ok");
    if (files.size() > 1) {
        store.AddSuffix(std::vector<LocalBookFile>(files.begin() + 1, files.end()), ".skip");
    }
    store.ResetFailureCount();
}

namespace {

// Sends `xml`, the text of the newest of `files`, and settles the files as
// the outcome says: a failure is counted, a success confirms the newest.
UploadOutcome SendNewestText(CLocalBookStore& store, BookCloud& cloud,
                             const std::vector<LocalBookFile>& files, const std::string& xml,
                             unsigned timeoutMs) {
    const LocalBookFile& file = files.front();
    if (!cloud.SaveBook(file.bookId, xml, std::max(timeoutMs, UploadTimeoutMs(xml.size())))) {
        core::DebugOutput(
            "保存失败! 书名 = " +
            (store.BookFolderPath(file.account, file.bookId) / file.fileName).string());
        store.AddFailure();
        return UploadOutcome::ServerFail;
    }
    SettleUploaded(store, files);
    return UploadOutcome::Uploaded;
}

} // namespace

UploadOutcome UploadNewest(CLocalBookStore& store, BookCloud& cloud,
                           const std::vector<LocalBookFile>& files, unsigned timeoutMs) {
    const NewestSave newest = ReadNewest(store, files);
    if (newest.outcome != UploadOutcome::Uploaded) {
        return newest.outcome;
    }
    return SendNewestText(store, cloud, files, newest.xml, timeoutMs);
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
    // A conflict ends with its book: opening it again starts from the
    // server's copy and offers the pending saves as the version choice does.
    if (m_conflict && !(m_conflict->target == m_target)) {
        m_conflict.reset();
    }
    m_stateBook = -1;
    m_state = SyncState::Idle;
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

std::chrono::milliseconds CloudSync::NextPause(int failedRounds) const {
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(m_cloud.Intervals().saveSeconds));
    // With an interval below one second the threads would spin on the folder
    // and the server; a short pause keeps them responsive without that.
    const auto base = std::max<std::chrono::milliseconds>(interval, kShortPause);
    if (failedRounds <= 0) {
        return base;
    }
    // Rounds that fail back off, doubling up to two seconds (or the
    // interval, when longer), so that a server that is down is not hammered
    // and one that comes back is used again within about two intervals.
    const auto ceiling = std::max<std::chrono::milliseconds>(interval, kBackOffCeiling);
    auto pause = std::max<std::chrono::milliseconds>(base, kBackOffFloor);
    for (int i = 1; i < failedRounds && pause < ceiling; ++i) {
        pause *= 2;
    }
    return std::min(pause, ceiling);
}

bool CloudSync::Pause(std::chrono::milliseconds span) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, span, [&] { return m_stopping || m_roundNow; });
    m_roundNow = false;
    return !m_stopping;
}

SyncState CloudSync::State(std::int64_t bookId) const {
    std::lock_guard lock(m_mutex);
    if (m_conflict && m_conflict->target.bookId == bookId) {
        return SyncState::Conflict;
    }
    return m_stateBook == bookId ? m_state : SyncState::Idle;
}

void CloudSync::ConflictSettled(std::int64_t bookId) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_conflict || m_conflict->target.bookId != bookId) {
            return;
        }
        m_conflict.reset();
        m_stateBook = bookId;
        m_state = SyncState::Saving;
        m_roundNow = true;
    }
    m_wake.notify_all();
}

void CloudSync::RetellConflict(std::int64_t bookId) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_conflict || m_conflict->target.bookId != bookId) {
            return;
        }
        // No save file has this name: the next round tells it again.
        m_conflict->toldFor = "?";
        m_roundNow = true;
    }
    m_wake.notify_all();
}

void CloudSync::NoteState(const SyncRound& round) {
    std::lock_guard lock(m_mutex);
    m_stateBook = round.bookId;
    switch (round.outcome) {
    case UploadOutcome::ServerFail:
    case UploadOutcome::Waiting:
        m_state = SyncState::Waiting;
        break;
    case UploadOutcome::Conflict:
        m_state = SyncState::Conflict;
        break;
    default:
        m_state = round.pending > 0 ? SyncState::Saving : SyncState::Idle;
        break;
    }
}

CloudSync::ServerCopy CloudSync::CheckServerCopy(const Target& target,
                                                 std::shared_ptr<const std::string>& text,
                                                 std::uint32_t& version) {
    const std::optional<std::uint32_t> known = m_cloud.Sent().KnownVersion(target.bookId);
    const std::optional<BookInfo> before = m_cloud.FindBook(target.bookId);
    if (!m_cloud.RefreshBookList()) {
        return ServerCopy::Unanswered;
    }
    const std::optional<BookInfo> entry = m_cloud.FindBook(target.bookId);
    if (!entry) {
        return ServerCopy::Unanswered;
    }
    version = entry->version;
    const std::uint32_t held = known ? *known : before ? before->version : entry->version;
    core::DebugOutput("同步检查: 书 " + std::to_string(target.bookId) + " 服务器版本 " +
                      std::to_string(entry->version) + " 本机版本 " + std::to_string(held));
    if (entry->version == held) {
        // Nothing was stored since the line's last known save (a save in
        // doubt never arrived, or has not yet).
        return ServerCopy::Unchanged;
    }
    std::string xml;
    if (!m_cloud.GetBook(target.bookId, xml)) {
        return ServerCopy::Unanswered;
    }
    SentBookTexts::Match match = m_cloud.Sent().Find(target.bookId, xml);
    if (match == SentBookTexts::Match::None) {
        // Every text this editor sends is in its normal form already; a
        // copy that only differs in form is still the same book.
        if (const std::unique_ptr<book::CBook> loaded = book::BookFromXml(xml)) {
            match = m_cloud.Sent().Find(target.bookId, book::BookToXml(loaded.get()));
        }
    }
    switch (match) {
    case SentBookTexts::Match::Newest:
        return ServerCopy::HoldsNewest;
    case SentBookTexts::Match::Older:
        return ServerCopy::HoldsOlder;
    case SentBookTexts::Match::None:
        break;
    }
    core::DebugOutput("同步检查: 书 " + std::to_string(target.bookId) +
                      " 的云端版本由其他设备修改");
    text = std::make_shared<const std::string>(std::move(xml));
    return ServerCopy::Foreign;
}

UploadOutcome CloudSync::SendNewest(const Target& target, const std::vector<LocalBookFile>& files,
                                    bool serverHoldsNewestSent) {
    const NewestSave newest = ReadNewest(m_store, files);
    if (newest.outcome != UploadOutcome::Uploaded) {
        return newest.outcome;
    }
    // The save whose reply was lost: the server stored it, nothing to send.
    if (serverHoldsNewestSent &&
        m_cloud.Sent().Find(target.bookId, newest.xml) == SentBookTexts::Match::Newest) {
        SettleUploaded(m_store, files);
        return UploadOutcome::Uploaded;
    }
    return SendNewestText(m_store, m_cloud, files, newest.xml, 0);
}

std::optional<SyncRound> CloudSync::RunRound(const Target& target) {
    const std::vector<LocalBookFile> files =
        m_store.ListFiles(target.account, target.bookId, "*.pbf", true);
    SyncRound round{target.account, target.bookId, 0, UploadOutcome::Nothing, {}, {}, 0};
    {
        std::lock_guard lock(m_mutex);
        if (m_conflict && m_conflict->target == target) {
            // The author is told once, and again only after a newer save:
            // until then nothing is sent for the book.
            const std::string newest = files.empty() ? std::string() : files.front().fileName;
            if (newest == m_conflict->toldFor) {
                return std::nullopt;
            }
            m_conflict->toldFor = newest;
            round.outcome = UploadOutcome::Conflict;
            round.serverText = m_conflict->serverText;
            round.serverVersion = m_conflict->serverVersion;
            return round;
        }
    }
    SentBookTexts& sent = m_cloud.Sent();
    const auto now = std::chrono::steady_clock::now();
    const bool inDoubt = sent.InDoubt(target.bookId);
    if (inDoubt) {
        m_watched = target;
        m_watchUntil = now + kWatchAfterDoubt;
    }
    const bool watching = m_watched == target && now < m_watchUntil;
    if (files.empty() && !inDoubt && !watching) {
        return std::nullopt;
    }
    bool serverHoldsNewestSent = false;
    bool resend = false;
    if (inDoubt || watching) {
        std::shared_ptr<const std::string> serverText;
        std::uint32_t version = 0;
        switch (CheckServerCopy(target, serverText, version)) {
        case ServerCopy::Unanswered:
            m_store.AddFailure();
            round.outcome = UploadOutcome::Waiting;
            return round;
        case ServerCopy::Unchanged:
            break;
        case ServerCopy::HoldsNewest:
            sent.Adopt(target.bookId, version);
            serverHoldsNewestSent = true;
            break;
        case ServerCopy::HoldsOlder:
            // A save of this editor's that the server took late, over a
            // newer one: the newest text goes up again.
            sent.Adopt(target.bookId, version);
            resend = true;
            break;
        case ServerCopy::Foreign: {
            std::lock_guard lock(m_mutex);
            m_conflict = Conflict{target, serverText, version,
                                  files.empty() ? std::string() : files.front().fileName};
            round.outcome = UploadOutcome::Conflict;
            round.serverText = std::move(serverText);
            round.serverVersion = version;
            return round;
        }
        }
        sent.ClearDoubt(target.bookId);
        if (files.empty() && !resend) {
            // Only the check ran: tell the window when it ended a doubt.
            if (!inDoubt) {
                return std::nullopt;
            }
            m_store.ResetFailureCount();
            return round;
        }
    }
    if (!files.empty()) {
        round.outcome = SendNewest(target, files, serverHoldsNewestSent);
    } else if (const std::shared_ptr<const std::string> newest = sent.Newest(target.bookId)) {
        round.outcome = m_cloud.SaveBook(target.bookId, *newest, UploadTimeoutMs(newest->size()))
                            ? UploadOutcome::Uploaded
                            : UploadOutcome::ServerFail;
    }
    return round;
}

void CloudSync::UploadLoop() {
    do {
        const Target target = BeginRound();
        if (target.IsBook()) {
            if (std::optional<SyncRound> round = RunRound(target)) {
                const bool failed = round->outcome == UploadOutcome::ServerFail ||
                                    round->outcome == UploadOutcome::Waiting;
                m_failedRounds = failed ? m_failedRounds + 1 : 0;
                round->counted = std::chrono::steady_clock::now();
                round->pending = static_cast<int>(
                    m_store.ListFiles(target.account, target.bookId, "*.pbf", false).size());
                NoteState(*round);
                {
                    std::lock_guard lock(m_mutex);
                    ++m_rounds;
                }
                if (m_window != nullptr && m_roundListener) {
                    m_window->Post([listener = m_roundListener, round = std::move(*round)] {
                        listener(round);
                    });
                }
            }
        } else {
            m_failedRounds = 0;
        }
        EndRound();
    } while (Pause(NextPause(m_failedRounds)));
}

void CloudSync::CleanupLoop() {
    do {
        const Target target = CurrentTarget();
        if (target.IsBook()) {
            m_store.DeleteFiles(m_store.ListFiles(target.account, target.bookId, "*.skip", true));
            m_store.SetConfirmedToKeep(m_cloud.Intervals().keptCount);
            m_store.PruneConfirmed(target.account, target.bookId);
        }
    } while (PauseCleanup());
}

bool CloudSync::PauseCleanup() {
    const auto span = std::max<std::chrono::milliseconds>(
        std::chrono::seconds(m_cloud.Intervals().deleteSeconds), kShortPause);
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, span, [&] { return m_stopping; });
    return !m_stopping;
}

} // namespace library
