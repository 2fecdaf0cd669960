#include "editor/ui/QtMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>

namespace editor {

namespace {

// Room a title bar takes besides its caption: the window icon and the
// close, maximise and minimise buttons of the usual window managers, and
// their margins.
constexpr int kTitleBarChrome = 150;

} // namespace

int QtMessageBox::WidthForCaption(const QString& caption) {
    // Title bars use a bold face of about the application's size.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarChrome;
}

void QtMessageBox::Prepare(QMessageBox& box) {
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } names[] = {{QMessageBox::Yes, "是"},
                 {QMessageBox::No, "否"},
                 {QMessageBox::Ok, "确定"},
                 {QMessageBox::Cancel, "取消"}};
    for (const auto& name : names) {
        if (QAbstractButton* button = box.button(name.button)) {
            button->setText(QString::fromUtf8(name.text));
        }
    }
    // A message box sizes itself from its text alone; a spacer across the
    // bottom of its grid keeps it as wide as its caption needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(WidthForCaption(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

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
    Prepare(box);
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
