#pragma once

#include "support/ui/MessageBox.h"

class QMessageBox;
class QString;
class QWidget;

namespace editor {

// A real modal message box over `parent` (may be null), its buttons named
// in Chinese and wide enough to show its whole caption.
class QtMessageBox final : public ui::MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : m_parent(parent) {}
    ui::Answer Show(std::string_view text, std::string_view caption, ui::Icon icon,
                    ui::Buttons buttons,
                    std::optional<ui::Answer> defaultAnswer = std::nullopt) override;

    // For the program's other boxes: names the standard buttons "是", "否",
    // "确定" and "取消" (whether or not Qt's own translation is installed),
    // and widens the box so that the window manager need not cut its
    // caption short.
    static void Prepare(QMessageBox& box);
    // The least width of a box whose title bar shows `caption` whole.
    static int WidthForCaption(const QString& caption);

private:
    QWidget* m_parent;
};

} // namespace editor
