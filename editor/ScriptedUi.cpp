/*
 * Stands in for every dialog without a screen. Each question pops the front of its own queue, fits
 * that answer to the dialog, and appends exactly one transcript line. The wait and edit dialogs
 * loop through their queues, checking each answer with the shared text rules. A refused answer is
 * reported through Show, which adds a "message:" line, before the next answer is taken.
 * Notifications and clicks append plain lines to separate event and click lists.
 */
#include "editor/ScriptedUi.h"

#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

namespace editor {

namespace {

// Appended only when the queue was empty, so the line shows that the default answer was used.
constexpr const char* kNoAnswer = " (no answer queued)";

const char* AnswerName(ui::Answer answer) {
    switch (answer) {
    case ui::Answer::Ok:
        return "ok";
    case ui::Answer::Cancel:
        return "cancel";
    case ui::Answer::Yes:
        return "yes";
    case ui::Answer::No:
        return "no";
    }
    // Reached only for a value outside the four enumerators.
    return "cancel";
}

// Prints the numbers as integers and escapes both texts, so a newline inside them keeps the
// transcript entry on one line.
std::string WaitLine(const ui::WaitTimeValues& values) {
    return std::to_string(values.hours) + " " + std::to_string(values.minutes) + " " +
           std::to_string(values.seconds) + " " + ScriptedUi::Escape(values.text) + " " +
           ScriptedUi::Escape(values.finishText);
}

} // namespace

void ScriptedUi::ClearAnswers() {
    m_answers.clear();
    m_confirms.clear();
    m_inputs.clear();
    m_waits.clear();
    m_edits.clear();
}

bool ScriptedUi::HasUnusedAnswers() const {
    return !m_answers.empty() || !m_confirms.empty() || !m_inputs.empty() || !m_waits.empty() ||
           !m_edits.empty();
}

// Backslash is doubled so that Unescape can tell a typed backslash from an escape. For example, a
// newline between "a" and "b" becomes the four characters a, backslash, n, b.
std::string ScriptedUi::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ScriptedUi::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not an escape: kept as typed
            out += '\\';
            out += text[i];
        }
    }
    return out;
}

ui::Answer ScriptedUi::Show(std::string_view text, std::string_view, ui::Icon, ui::Buttons buttons,
                            std::optional<ui::Answer> defaultAnswer) {
    // An OK-only box takes nothing from the queue and always answers Ok.
    if (buttons == ui::Buttons::Ok) {
        m_transcript.push_back("message: " + Escape(text));
        return ui::Answer::Ok;
    }
    const bool yesNo = buttons == ui::Buttons::YesNo;
    // These defaults apply when nothing is queued: No for a Yes/No box, Cancel for any other.
    ui::Answer answer = yesNo ? ui::Answer::No : ui::Answer::Cancel;
    std::string note = kNoAnswer;
    if (!m_answers.empty()) {
        const ui::Answer queued = m_answers.front();
        m_answers.pop_front();
        // Yes and Ok count as positive, so a queued answer fits any button set. Queued Yes on an
        // OK/Cancel box gives Ok, and queued Cancel on a Yes/No box gives No.
        const bool positive = queued == ui::Answer::Yes || queued == ui::Answer::Ok;
        answer = yesNo ? (positive ? ui::Answer::Yes : ui::Answer::No)
                       : (positive ? ui::Answer::Ok : ui::Answer::Cancel);
        note.clear();
    }
    std::string line = "ask: " + Escape(text) + " -> " + AnswerName(answer);
    // The default button is only reported; it never decides the answer.
    if (defaultAnswer) {
        line += " (default ";
        line += AnswerName(*defaultAnswer);
        line += ")";
    }
    line += note;
    m_transcript.push_back(std::move(line));
    return answer;
}

ui::MessageDlgResult ScriptedUi::Run(std::string_view, std::string_view text, std::string_view) {
    ui::MessageDlgResult result;
    std::string note = kNoAnswer;
    if (!m_confirms.empty()) {
        result = m_confirms.front();
        m_confirms.pop_front();
        note.clear();
    }
    // QueueConfirm stores 1 for OK and 2 otherwise. Any code other than 1 reads as cancel,
    // including the code of a default-constructed result.
    m_transcript.push_back("confirm: " + Escape(text) + " -> " +
                           (result.code == 1 ? "ok" : "cancel") +
                           (result.checked ? " checked" : " unchecked") + note);
    return result;
}

// The request is not read, so the prompt on the line is fixed. A queued nullopt cancels without
// the note; an empty queue cancels with it.
ui::JumpDlgResult ScriptedUi::Run(const ui::JumpDlgRequest&) {
    ui::JumpDlgResult result;
    std::string line = "input: 请输入指定跳转节点: -> ";
    if (m_inputs.empty()) {
        line += std::string("cancel") + kNoAnswer;
    } else {
        std::optional<std::string> input = std::move(m_inputs.front());
        m_inputs.pop_front();
        if (input) {
            result.code = 1;
            result.text = std::move(*input);
            line += Escape(result.text);
        } else {
            line += "cancel";
        }
    }
    m_transcript.push_back(std::move(line));
    return result;
}

int ScriptedUi::Run(ui::WaitTimeValues& values) {
    // Captured before any answer is taken, so every attempt shows the values the dialog opened
    // with.
    const std::string opened = "wait: " + WaitLine(values) + " -> ";
    while (!m_waits.empty()) {
        std::optional<WaitInput> input = std::move(m_waits.front());
        m_waits.pop_front();
        if (!input) {
            m_transcript.push_back(opened + "cancel");
            return ui::WaitTimeDlg::kCancel;
        }
        ui::WaitTimeValues checked;
        const std::string refusal = CheckWaitTimeInput(input->hours, input->minutes, input->seconds,
                                                       input->text, input->finishText, checked);
        if (refusal.empty()) {
            // The caller's values change only for an accepted answer.
            values = checked;
            m_transcript.push_back(opened + WaitLine(values));
            return ui::WaitTimeDlg::kOk;
        }
        // The dialog stays open with its message; the next answer is typed.
        m_transcript.push_back(opened + Escape(input->hours) + " " + Escape(input->minutes) + " " +
                               Escape(input->seconds) + " " + Escape(input->text) + " " +
                               Escape(input->finishText));
        Show(refusal, "Yarnly编辑器", ui::Icon::None, ui::Buttons::Ok);
    }
    m_transcript.push_back(opened + "cancel" + kNoAnswer);
    return ui::WaitTimeDlg::kCancel;
}

ui::ItemEditResult ScriptedUi::Run(const ui::ItemEditRequest& request) {
    const std::string opened = "edit: " + std::to_string(request.sentenceNumber) + " -> ";
    ui::ItemEditResult result;
    // A read-only request consumes no queued text.
    if (request.readOnly) {
        m_transcript.push_back(opened + "cancel (read-only)");
        return result;
    }
    while (!m_edits.empty()) {
        std::optional<std::string> typed = std::move(m_edits.front());
        m_edits.pop_front();
        if (!typed) {
            m_transcript.push_back(opened + "cancel");
            return result;
        }
        // Logged before checking, so a refused text is followed by its "message:" line.
        m_transcript.push_back(opened + Escape(*typed));
        const ItemTextCheck check = CheckItemText(*typed, request.option, request.indentInEffect);
        if (check.accepted) {
            result.code = ui::ItemEditDlg::kOk;
            // The checked text is returned, which need not equal what was typed.
            result.text = check.text;
            return result;
        }
        Show(check.message, "Yarnly编辑器", ui::Icon::None, ui::Buttons::Ok);
    }
    return result; // nothing typed: the dialog is cancelled, silently
}

// The book id is ignored. Runs are counted, and the configured code is returned every time.
int ScriptedUi::Run(int mode, std::int64_t) {
    ++m_syncRuns;
    m_lastSyncMode = mode;
    return m_syncCode;
}

void ScriptedUi::ShowNode(int key) {
    m_events.push_back("show " + std::to_string(key));
}

void ScriptedUi::SelectChapter(int chapter) {
    m_events.push_back("chapter " + std::to_string(chapter));
}

void ScriptedUi::RevealNode(int index) {
    m_events.push_back("reveal " + std::to_string(index));
}

void ScriptedUi::ScrollToNode(int index) {
    m_events.push_back("scroll " + std::to_string(index));
}

void ScriptedUi::RecordClick(std::string_view tag, std::string_view bookId) {
    m_clicks.push_back(std::string(tag) + " " + std::string(bookId));
}

} // namespace editor
