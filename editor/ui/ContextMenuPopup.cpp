/*
 * Shows a context menu as a Qt popup and returns the command the author picked, or nothing. The
 * menu's entries are turned into the popup recursively: an entry with children becomes a submenu,
 * an entry with neither label nor command becomes a separator, and an entry with a label but no
 * command becomes a disabled item. Each item with a command records it and closes the popup when
 * triggered.
 */
#include "editor/ui/ContextMenuPopup.h"

#include <QMenu>
#include <functional>

namespace editor {

std::optional<Command> ChooseFromContextMenu(QWidget* parent, const ContextMenu& menu,
                                             QPoint globalPos) {
    QMenu popup(parent);
    // The chosen command is taken from the action's own signal: an entry of
    // a submenu does not always come back from the top menu's exec.
    std::optional<Command> chosen;
    // Held in a std::function so the lambda can call itself for nested submenus.
    std::function<void(QMenu&, const std::vector<MenuEntry>&)> fill =
        [&](QMenu& target, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& entry : entries) {
                const QString label = QString::fromStdString(entry.label);
                if (!entry.children.empty()) {
                    fill(*target.addMenu(label), entry.children);
                } else if (entry.label.empty() && !entry.command) {
                    target.addSeparator();
                } else {
                    QAction* action = target.addAction(label);
                    if (entry.command) {
                        // Captured by value, so each item's lambda keeps its own command.
                        const Command command = *entry.command;
                        QObject::connect(action, &QAction::triggered, &popup,
                                         [&chosen, command, &popup] {
                                             chosen = command;
                                             // Closing the top popup makes exec return.
                                             popup.close();
                                         });
                    } else {
                        action->setEnabled(false);
                    }
                }
            }
        };
    fill(popup, menu.entries);
    popup.exec(globalPos);
    // Stays empty when the menu was dismissed without a choice.
    return chosen;
}

} // namespace editor
