/*
 * Drives an EditorEngine from a text script, one instruction per line, with a ScriptedUi answering
 * the dialogs. Run splits the script into lines and hands each to RunLine. RunLine either queues a
 * prepared answer on the ScriptedUi or issues a command to the engine and then writes the current
 * node key to the transcript. Answers must therefore be queued before the command whose dialog
 * consumes them. ParseWholeNumber reads the keys and counts.
 */
#include "editor/EditScript.h"

#include "editor/NodeKey.h"
#include "editor/WaitSettings.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace editor {

namespace {

// Splits off the first field (up to a single space); the rest stays in `rest`.
std::string NextField(std::string& rest) {
    // A double space leaves the second space at the start of the rest: "a  b" yields "a" and " b".
    // Without any space, the whole text is the field and the rest becomes empty.
    const auto space = rest.find(' ');
    std::string field = rest.substr(0, space);
    rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
    return field;
}

} // namespace

bool EditScript::Run(std::string_view script, std::string& error) {
    int number = 0;
    while (!script.empty()) {
        // A final newline leaves the script empty and ends the loop, so no extra empty line is
        // run. Lines are numbered from 1 for the error prefix.
        const auto end = script.find('\n');
        std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        ++number;
        // The '\r' of a CRLF line end is dropped so it does not end up in the last field.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!RunLine(line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

bool EditScript::RunLine(std::string_view text, std::string& error) {
    if (text.empty() || text.front() == '#') {
        return true;
    }
    static const std::map<std::string, Command, std::less<>> kCommands = {
        {"add-text", Command::AddText},
        {"add-jump", Command::AddJump},
        {"add-wait", Command::AddStoryWait},
        {"add-chapter-end", Command::AddChapterEnd},
        {"add-branch-end", Command::AddBranchEnd},
        {"delete", Command::DeleteNode},
        {"continue", Command::ConfirmKey},
        {"undo", Command::Undo},
        {"edit", Command::EditNode},
    };
    auto bad = [&](std::string why) {
        error = std::move(why);
        return false;
    };
    std::string rest(text);
    const std::string word = NextField(rest);
    // True only when the word stood alone. A trailing space leaves rest empty but the text still
    // holds a space, so "delete " is refused.
    auto noArguments = [&] { return rest.empty() && text.find(' ') == std::string_view::npos; };

    // Answers go to their queues.
    if (word == "answer") {
        static const std::map<std::string, ui::Answer, std::less<>> kAnswers = {
            {"yes", ui::Answer::Yes},
            {"no", ui::Answer::No},
            {"ok", ui::Answer::Ok},
            {"cancel", ui::Answer::Cancel}};
        // The rest must match exactly, so extra words or spaces are refused.
        const auto answer = kAnswers.find(rest);
        if (answer == kAnswers.end()) {
            return bad("\"answer\" needs yes, no, ok or cancel");
        }
        m_ui.QueueAnswer(answer->second);
        return true;
    }
    if (word == "confirm") {
        const std::string button = NextField(rest);
        // The button and the state must each match exactly. "confirm ok" with no state fails
        // because the rest is then empty.
        if ((button != "ok" && button != "cancel") || (rest != "checked" && rest != "unchecked")) {
            return bad("\"confirm\" needs ok or cancel, then checked or unchecked");
        }
        m_ui.QueueConfirm(button == "ok", rest == "checked");
        return true;
    }
    if (word == "input") {
        // Whatever follows the word, even nothing, becomes the text. So a bare "input" queues an
        // unescaped empty text, not a cancel.
        m_ui.QueueInput(ScriptedUi::Unescape(rest));
        return true;
    }
    if (word == "wait-values") {
        ScriptedUi::WaitInput input;
        // Missing fields come out empty rather than as an error, since NextField of an empty rest
        // returns nothing. The finish text takes the rest of the line, spaces included.
        input.hours = ScriptedUi::Unescape(NextField(rest));
        input.minutes = ScriptedUi::Unescape(NextField(rest));
        input.seconds = ScriptedUi::Unescape(NextField(rest));
        input.text = ScriptedUi::Unescape(NextField(rest));
        input.finishText = ScriptedUi::Unescape(rest);
        m_ui.QueueWait(std::move(input));
        return true;
    }
    if (word == "edit-text") {
        m_ui.QueueEditText(ScriptedUi::Unescape(rest));
        return true;
    }
    if (word == "input-cancel" || word == "wait-cancel" || word == "edit-cancel") {
        if (!noArguments()) {
            return bad("\"" + word + "\" takes no arguments");
        }
        if (word == "input-cancel") {
            m_ui.QueueInput(std::nullopt);
        } else if (word == "wait-cancel") {
            m_ui.QueueWait(std::nullopt);
        } else {
            m_ui.QueueEditText(std::nullopt);
        }
        return true;
    }
    if (word == "current") {
        int key = 0;
        if (!ParseWholeNumber(rest, key)) {
            return bad("\"current\" needs a node key");
        }
        // Returns before the transcript line, like the queueing lines: only commands report the
        // current node.
        m_engine.SetCurrentNode(key);
        return true;
    }

    // Commands.
    if (const auto found = kCommands.find(word); found != kCommands.end()) {
        if (!noArguments()) {
            return bad("\"" + word + "\" takes no arguments");
        }
        m_engine.OnCommand(found->second);
    } else if (word == "add-branch") {
        int count = 0;
        if (!ParseWholeNumber(rest, count) || count < 1 || count > 4) {
            return bad("\"add-branch\" needs an option count from 1 to 4");
        }
        // Count 3, for example, maps to AddBranch1 + 2, which is AddBranch3.
        m_engine.OnCommand(static_cast<Command>(static_cast<int>(Command::AddBranch1) + count - 1));
    } else if (word == "add-chapter") {
        if (!noArguments()) {
            return bad("\"add-chapter\" takes no arguments");
        }
        // As the chapter list's "+添加章节": the gate, the operation, the event.
        if (m_engine.Book() != nullptr && m_engine.CheckPendingSaves()) {
            m_engine.AddChapter();
            m_ui.RecordClick("btn_add_chapters", std::to_string(m_engine.Book()->GetId()));
        }
    } else if (word == "edit-wait") {
        if (!noArguments()) {
            return bad("\"edit-wait\" takes no arguments");
        }
        const book::CBook* book = m_engine.Book();
        const int key = m_engine.CurrentNode();
        const book::BookItem* item = nullptr;
        if (book != nullptr) {
            // A proxy key resolves to its jumper's target, so a proxy box standing for a story
            // wait counts as that wait.
            item = IsProxyKey(key) ? book->GetJump(book->FindItem(JumperOf(key)))
                                   : book->FindItem(key);
        }
        // Only a story wait is edited. For any other node, or none, the line does nothing but
        // still succeeds.
        if (item != nullptr && IsStoryWait(item->Extend())) {
            m_engine.OnCommand(Command::EditNode);
        }
    } else {
        return bad("unknown line \"" + std::string(text) + "\"");
    }
    // Reached only by commands, after the engine has acted, so the transcript shows where each
    // command left the current node.
    m_ui.AddLine("current: " + std::to_string(m_engine.CurrentNode()));
    return true;
}

bool ParseWholeNumber(const std::string& text, int& value) {
    if (text.empty()) {
        return false;
    }
    // errno is cleared so that a range error from strtol is not confused with an earlier one.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Trailing characters are refused, but strtol skips leading white space and accepts a sign, so
    // " 7" and "+7" pass. The range check matters where long is wider than int.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

} // namespace editor
