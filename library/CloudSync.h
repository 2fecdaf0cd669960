#pragma once

#include "library/BookCloud.h"
#include "library/CLocalBookStore.h"
#include "support/ui/GuiThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
};

// Sends the newest of `files` (sorted newest first, all of one account and
// book) to the server. The newest save holds every earlier edit, so one
// upload settles the whole list: on success the newest is marked confirmed
// and the rest superseded, and the store's failure count returns to 0; a
// failure adds one to it. `timeoutMs` bounds the request.
UploadOutcome UploadNewest(CLocalBookStore& store, BookCloud& cloud,
                           const std::vector<LocalBookFile>& files, unsigned timeoutMs = 1000);

// The two background threads of the editor: the upload thread sends the
// newest pending save of the open book every "savebook" interval, and the
// clean-up thread deletes superseded saves and prunes confirmed ones every
// "deletebook" interval. Both act only while a book is open, always on the
// book open at that moment, and touch only files and the store's failure
// count. Stop() wakes them from any wait and joins them.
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
    };
    Target CurrentTarget() const;
    // The open book, marking a round as under way when there is one.
    Target BeginRound();
    void EndRound();
    void UploadLoop();
    void CleanupLoop();
    // Waits `seconds` (a short pause below 1) or until stopped. False once
    // stopped.
    bool Pause(int seconds);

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
    std::thread m_upload;
    std::thread m_cleanup;
};

} // namespace library
