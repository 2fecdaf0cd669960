#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace ui {
class ImageSource;
}

namespace account {

// The frame the registration and password-reset dialogs share with the
// login dialog: a caption-less popup of the login dialog's size, a picture
// on the left half, the controls in a column on the right, a close button
// at the top right, centred on its parent.
class AccountPopup : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 688; // 459 x 290 dialog units
    static constexpr int kHeight = 472;

    // `leftPicture` ("images/guanggaotu.png") fills the left half; without it
    // the program's emblem stands there. `images` must outlive the dialog.
    AccountPopup(const ui::ImageSource& images, const char* leftPicture, const QString& title,
                 QWidget* parent);

    QPushButton* CloseButton() const { return m_close; }

    // What every account popup does, the login dialog included: centre on
    // the parent (the screen without one), and paint the left half with
    // `leftPicture` (null or missing: the emblem) and the thin border.
    static void CentreOnParent(QWidget& dialog);
    static void PaintFrame(QWidget& dialog, const ui::ImageSource& images, const char* leftPicture);

protected:
    // The right half's column, under the close button.
    QVBoxLayout* Column() const { return m_column; }
    QWidget* Face() const { return m_face; }
    const ui::ImageSource& Images() const { return m_images; }

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const ui::ImageSource& m_images;
    const char* m_leftPicture;
    QWidget* m_face = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace account
