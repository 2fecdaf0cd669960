#pragma once

#include "library/BookCloud.h"
#include "library/CLocalBookStore.h"
#include "support/ui/GuiThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace library {

// What one upload of the newest pending save came to.
enum class UploadOutcome {
    Nothing,    // no files, or the newest is gone (not counted)
    Uploaded,   // the server has it: newest ".ok", the others ".skip"
    Damaged,    // the newest does not decipher or load as a book: set aside
                // as ".bad" (not counted), the next newest goes up next time
    ServerFail, // the server refused or did not answer (counted)
    Waiting,    // the server did not answer when asked what it holds (counted)
    Conflict,   // the server holds a copy this editor never sent: nothing is
                // sent for the book until the author has chosen
};

// What the author is told of the open book's saves.
enum class SyncState {
    Idle,     // nothing waits for the server
    Saving,   // saves go up
    Waiting,  // the server does not answer or take them; they stay on disk
    Conflict, // the server's copy was changed elsewhere: the author chooses
};

// One finished upload round of the upload thread.
struct SyncRound {
    std::string account;
    std::int64_t bookId = -1;
    int pending = 0; // the book's saves still waiting for the server after the round
    UploadOutcome outcome = UploadOutcome::Nothing;
    // When `pending` was counted: a round reaches the window thread later,
    // and a count older than what a window counted itself is stale there.
    std::chrono::steady_clock::time_point counted;
    // A conflict: the server's copy and the version it was found at.
    std::shared_ptr<const std::string> serverText;
    std::uint32_t serverVersion = 0;
};

// A time-out for sending a book of `bytes`: long enough for the server to
// take a large book over a slow link, so that a save is not abandoned (and
// its outcome left in doubt) while the server is still honestly answering.
unsigned UploadTimeoutMs(std::size_t bytes);

// The newest of `files` as the text to send, in this program's normal form:
// `outcome` is Uploaded when `xml` holds it, Nothing when the file is gone
// or unreadable now, Damaged when it was set aside (it never deciphers or
// loads).
struct NewestSave {
    UploadOutcome outcome = UploadOutcome::Nothing;
    std::string xml;
};
NewestSave ReadNewest(CLocalBookStore& store, const std::vector<LocalBookFile>& files);
// The server holds the newest of `files`: it is marked confirmed, the rest
// superseded, and the failure count returns to 0.
void SettleUploaded(CLocalBookStore& store, const std::vector<LocalBookFile>& files);

// Sends the newest of `files` (sorted newest first, all of one account and
// book) to the server. The newest save holds every earlier edit, so one
// upload settles the whole list: on success the newest is marked confirmed
// and the rest superseded, and the store's failure count returns to 0; a
// failure adds one to it. `timeoutMs` bounds the request (0: what the text's
// size needs, UploadTimeoutMs; a larger size need always wins).
UploadOutcome UploadNewest(CLocalBookStore& store, BookCloud& cloud,
                           const std::vector<LocalBookFile>& files, unsigned timeoutMs = 0);

// The two background threads of the editor: the upload thread sends the
// newest pending save of the open book every "savebook" interval, and the
// clean-up thread deletes superseded saves and prunes confirmed ones every
// "deletebook" interval. Both act only while a book is open, always on the
// book open at that moment, and touch only files and the store's failure
// count. Stop() wakes them from any wait and joins them.
//
// After a save whose outcome is unknown (no reply) or that the server
// refused, nothing is sent again until the upload thread has learned what
// the server holds (BookCloud::Sent() keeps the line of texts this editor
// sent): a copy of its own line is adopted and the newest save follows it;
// a copy written elsewhere stops sending for the book until the author has
// chosen a side (ConflictSettled). For a while after such a round it keeps
// comparing the server's version, so that a save the server took late
// (queued while it stalled) is followed by the newest text again.
class CloudSync {
public:
    CloudSync(CLocalBookStore& store, BookCloud& cloud);
    ~CloudSync();
    CloudSync(const CloudSync&) = delete;
    CloudSync& operator=(const CloudSync&) = delete;

    void Start();
    // Asks both threads to end at their next check without waiting (the
    // program's close, which gives them a grace period before it ends).
    void RequestStop();
    // Ends both threads at their next check and waits for them. Idempotent.
    void Stop();
    bool IsRunning() const;

    // The book the threads work on (account empty or id < 0: none).
    void SetOpenBook(const std::string& account, std::int64_t bookId);
    void ClearOpenBook() { SetOpenBook({}, -1); }
    // The book whose saves the upload thread sends, or -1.
    std::int64_t OpenBookId() const;

    // After every round that had something to send, `listener` runs on the
    // window thread with what the round came to. Set before Start.
    using RoundListener = std::function<void(const SyncRound&)>;
    void SetRoundListener(ui::GuiThread& window, RoundListener listener);

    // Where the book's saves stand (the window title and the
    // synchronisation dialog follow it).
    SyncState State(std::int64_t bookId) const;
    // The author has chosen after a conflict on `bookId`: sending resumes
    // with the next round, at once.
    void ConflictSettled(std::int64_t bookId);
    // An unsettled conflict on `bookId` is told again with the next round,
    // at once (a wait for the queue opened while it stands: only the
    // author's choice can end it).
    void RetellConflict(std::int64_t bookId);

    // How long the upload thread keeps comparing the server's version after
    // an outcome in doubt.
    static constexpr std::chrono::seconds kWatchAfterDoubt{30};

    // The number of completed upload rounds that sent something (tests and
    // benchmarks watch it to know a round has happened).
    std::uint64_t UploadRounds() const;
    // True while the upload thread works on a round it began for the book
    // open at that moment; a round begun before ClearOpenBook may still end
    // by marking that book's saves as sent.
    bool RoundUnderway() const;

private:
    struct Target {
        std::string account;
        std::int64_t bookId = -1;
        // An open book (SetOpenBook's "none" otherwise).
        bool IsBook() const { return !account.empty() && bookId >= 0; }
        bool operator==(const Target&) const = default;
    };
    // What the server holds of the open book, as far as the editor's line
    // of texts goes.
    enum class ServerCopy { Unanswered, Unchanged, HoldsNewest, HoldsOlder, Foreign };
    struct Conflict {
        Target target;
        std::shared_ptr<const std::string> serverText;
        std::uint32_t serverVersion = 0;
        // The newest pending save when the author was last told.
        std::string toldFor;
    };
    Target CurrentTarget() const;
    // The open book, marking a round as under way when there is one.
    Target BeginRound();
    void EndRound();
    void UploadLoop();
    void CleanupLoop();
    // One round of the upload thread on `target`; nothing when there was
    // nothing to send or check.
    std::optional<SyncRound> RunRound(const Target& target);
    ServerCopy CheckServerCopy(const Target& target, std::shared_ptr<const std::string>& text,
                               std::uint32_t& version);
    // Sends the newest of `files` unless the server is known to hold it.
    UploadOutcome SendNewest(const Target& target, const std::vector<LocalBookFile>& files,
                             bool serverHoldsNewestSent);
    void NoteState(const SyncRound& round);
    // The pause after a round: the interval, longer after failed rounds.
    std::chrono::milliseconds NextPause(int failedRounds) const;
    // Waits `span` or until stopped (or a round is asked for). False once
    // stopped.
    bool Pause(std::chrono::milliseconds span);
    bool PauseCleanup();

    CLocalBookStore& m_store;
    BookCloud& m_cloud;
    ui::GuiThread* m_window = nullptr;
    RoundListener m_roundListener;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    Target m_target;
    bool m_stopping = false;
    std::uint64_t m_rounds = 0;
    bool m_roundUnderway = false;
    bool m_roundNow = false;
    std::optional<Conflict> m_conflict;
    std::int64_t m_stateBook = -1;
    SyncState m_state = SyncState::Idle;
    std::thread m_upload;
    std::thread m_cleanup;

    // The upload thread's own.
    Target m_watched;
    std::chrono::steady_clock::time_point m_watchUntil;
    int m_failedRounds = 0;
};

} // namespace library
