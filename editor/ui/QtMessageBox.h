#pragma once

#include "support/ui/MessageBox.h"

class QWidget;

namespace editor {

// A real modal message box over `parent` (may be null).
class QtMessageBox final : public ui::MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : m_parent(parent) {}
    ui::Answer Show(std::string_view text, std::string_view caption, ui::Icon icon,
                    ui::Buttons buttons,
                    std::optional<ui::Answer> defaultAnswer = std::nullopt) override;

private:
    QWidget* m_parent;
};

} // namespace editor
