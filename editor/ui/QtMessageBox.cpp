#include "editor/ui/QtMessageBox.h"

#include <QMessageBox>
#include <QString>

namespace editor {

ui::Answer QtMessageBox::Show(std::string_view text, std::string_view caption, ui::Icon icon,
                              ui::Buttons buttons, std::optional<ui::Answer> defaultAnswer) {
    QMessageBox box(m_parent);
    box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    switch (icon) {
    case ui::Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case ui::Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case ui::Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case ui::Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case ui::Icon::None:
        break;
    }
    switch (buttons) {
    case ui::Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case ui::Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case ui::Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    if (defaultAnswer) {
        QMessageBox::StandardButton standard = QMessageBox::Ok;
        switch (*defaultAnswer) {
        case ui::Answer::Ok:
            standard = QMessageBox::Ok;
            break;
        case ui::Answer::Cancel:
            standard = QMessageBox::Cancel;
            break;
        case ui::Answer::Yes:
            standard = QMessageBox::Yes;
            break;
        case ui::Answer::No:
            standard = QMessageBox::No;
            break;
        }
        // An answer the box does not offer leaves the usual default.
        if (box.button(standard) != nullptr) {
            box.setDefaultButton(standard);
        }
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ui::Answer::Yes;
    case QMessageBox::No:
        return ui::Answer::No;
    case QMessageBox::Cancel:
        return ui::Answer::Cancel;
    default:
        return buttons == ui::Buttons::YesNo ? ui::Answer::No : ui::Answer::Ok;
    }
}

} // namespace editor
