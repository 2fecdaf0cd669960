#pragma once

#include "editor/EditorEngine.h"
#include "editor/ScriptedUi.h"

#include <string>
#include <string_view>

namespace editor {

// Runs an edit script on an engine whose dialogs are a ScriptedUi. One line
// each; blank lines and lines starting with "#" are skipped:
//
//   current KEY                 sets the current node (proxy keys allowed)
//   add-text | add-branch N | add-jump | add-wait | add-chapter-end |
//   add-branch-end | add-chapter | delete | continue | undo | edit |
//   edit-wait                   commands, as from the context menu; after
//                               each, "current: KEY" goes to the transcript
//   answer yes|no|ok|cancel     the answer to the next question
//   confirm ok|cancel checked|unchecked
//   input TEXT | input-cancel   the next jump dialog
//   wait-values H M S TEXT FINISH | wait-cancel
//   edit-text TEXT | edit-cancel
//
// Fields are separated by single spaces and the last takes the rest of the
// line; TEXT may hold the escapes of ScriptedUi::Escape.
class EditScript {
public:
    EditScript(EditorEngine& engine, ScriptedUi& ui) : m_engine(engine), m_ui(ui) {}

    // Runs one line. False, with a description in `error`, for a line that
    // is not understood; nothing has happened then.
    bool RunLine(std::string_view line, std::string& error);
    // Runs every line; stops at the first bad one, whose number `error` names.
    bool Run(std::string_view script, std::string& error);

private:
    EditorEngine& m_engine;
    ScriptedUi& m_ui;
};

// Reads a whole number; false unless the text is exactly one that fits an
// int (the script's keys and counts, the tool's coordinates).
bool ParseWholeNumber(const std::string& text, int& value);

} // namespace editor
