#pragma once

#include "editor/Command.h"
#include "editor/ContextMenu.h"

#include <QPoint>
#include <optional>

class QWidget;

namespace editor {

// Shows a node context menu at a global position over `parent` and waits
// for it to close. The command of the entry chosen, or none when the menu
// was closed without a choice.
std::optional<Command> ChooseFromContextMenu(QWidget* parent, const ContextMenu& menu,
                                             QPoint globalPos);

} // namespace editor
