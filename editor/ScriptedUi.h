#pragma once

#include "support/ui/ClickRecorder.h"
#include "support/ui/EditorNotifications.h"
#include "support/ui/ItemEditDlg.h"
#include "support/ui/JumpDlg.h"
#include "support/ui/MessageBox.h"
#include "support/ui/MessageDlg.h"
#include "support/ui/SyncDialog.h"
#include "support/ui/WaitTimeDlg.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Every dialog, message box and notification of the editor without a screen:
// questions take their answers from queues filled in advance (a question
// with nothing queued gets No or Cancel), and everything the author would
// have seen is written to a transcript, one line each:
//
//   message: TEXT                      a box with only OK
//   ask: TEXT -> yes|no|ok|cancel      a question (" (default no)" and so on
//                                      after the answer when the box names
//                                      the button that Enter presses)
//   confirm: TEXT -> ok|cancel checked|unchecked
//   input: PROMPT -> TEXT|cancel       the jump dialog
//   wait: H M S TEXT FINISH -> H M S TEXT FINISH|cancel
//   edit: SENTENCE -> TEXT|cancel      the node text dialog
//
// with " (no answer queued)" after an answer that nobody gave. Texts are
// written with Escape. The wait and text dialogs apply their own OK rules: a
// refused answer shows its message and the dialog takes the next answer.
// Used by the command-line tool and by tests.
class ScriptedUi final : public ui::MessageBox,
                         public ui::MessageDlg,
                         public ui::JumpDlg,
                         public ui::WaitTimeDlg,
                         public ui::ItemEditDlg,
                         public ui::SyncDialog,
                         public ui::EditorNotifications,
                         public ui::ClickRecorder {
public:
    // The edit boxes of the wait dialog, as typed.
    struct WaitInput {
        std::string hours;
        std::string minutes;
        std::string seconds;
        std::string text;
        std::string finishText;
    };

    // Answers, each used by the next question of its kind.
    void QueueAnswer(ui::Answer answer) { m_answers.push_back(answer); }
    void QueueConfirm(bool ok, bool checked) { m_confirms.push_back({ok ? 1 : 2, checked}); }
    void QueueInput(std::optional<std::string> text) { m_inputs.push_back(std::move(text)); }
    void QueueWait(std::optional<WaitInput> input) { m_waits.push_back(std::move(input)); }
    void QueueEditText(std::optional<std::string> text) { m_edits.push_back(std::move(text)); }
    // The code the synchronisation dialog ends with (1142 unless set).
    void SetSyncCode(int code) { m_syncCode = code; }
    // Drops every answer not used yet.
    void ClearAnswers();
    bool HasUnusedAnswers() const;

    const std::vector<std::string>& Transcript() const { return m_transcript; }
    void AddLine(std::string line) { m_transcript.push_back(std::move(line)); }
    void ClearTranscript() { m_transcript.clear(); }

    // What was notified and recorded.
    const std::vector<std::string>& Clicks() const { return m_clicks; }
    const std::vector<std::string>& Events() const { return m_events; }
    void ClearEvents() { m_events.clear(); }
    bool UndoIsEnabled() const { return m_undoEnabled; }
    int SyncRuns() const { return m_syncRuns; }
    // The mode the synchronisation dialog was last opened in (-1: never).
    int LastSyncMode() const { return m_lastSyncMode; }

    // "\\", "\r", "\n" and "\t" as two-character escapes, and back.
    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);

    // ui::MessageBox
    ui::Answer Show(std::string_view text, std::string_view caption, ui::Icon icon,
                    ui::Buttons buttons,
                    std::optional<ui::Answer> defaultAnswer = std::nullopt) override;
    // ui::MessageDlg
    ui::MessageDlgResult Run(std::string_view caption, std::string_view text,
                             std::string_view checkText) override;
    // ui::JumpDlg
    ui::JumpDlgResult Run(const ui::JumpDlgRequest& request) override;
    // ui::WaitTimeDlg
    int Run(ui::WaitTimeValues& values) override;
    // ui::ItemEditDlg
    ui::ItemEditResult Run(const ui::ItemEditRequest& request) override;
    // ui::SyncDialog
    int Run(int mode, std::int64_t bookId) override;
    // ui::EditorNotifications
    void ShowNode(int key) override;
    void SelectChapter(int chapter) override;
    void ChapterListChanged() override {}
    void SaveStateChanged() override {}
    void UndoEnabled(bool enabled) override { m_undoEnabled = enabled; }
    void LayoutChanged() override {}
    void Repaint() override {}
    void RevealNode(int index) override;
    void ScrollToNode(int index) override;
    void ScrollToEnd() override {}
    // ui::ClickRecorder
    void RecordClick(std::string_view tag, std::string_view bookId) override;

private:
    std::deque<ui::Answer> m_answers;
    std::deque<ui::MessageDlgResult> m_confirms;
    std::deque<std::optional<std::string>> m_inputs;
    std::deque<std::optional<WaitInput>> m_waits;
    std::deque<std::optional<std::string>> m_edits;
    int m_syncCode = ui::SyncDialog::kGoAhead;
    int m_syncRuns = 0;
    int m_lastSyncMode = -1;
    bool m_undoEnabled = false;
    std::vector<std::string> m_transcript;
    std::vector<std::string> m_clicks;
    std::vector<std::string> m_events;
};

} // namespace editor
