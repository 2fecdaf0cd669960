#pragma once

#include <QDialog>
#include <QImage>

namespace shell {

// A dialog that shows one picture of the resource archive stretched over its
// client area, on the background colour 0xFFE3E3E5. The splash and the about
// box are both this.
class CPictureDlg : public QDialog {
    Q_OBJECT
public:
    CPictureDlg(const char* picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// Splash shown while the frame starts: 800 × 600, centred on its parent,
// ignores Enter and Escape and ends itself after one second.
class CStartupDlg : public CPictureDlg {
    Q_OBJECT
public:
    explicit CStartupDlg(QWidget* parent, int lifetimeMs = 1000);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
};

// About box: "images/about.jpg"; a left-button release, Enter or Escape
// closes it.
class CAboutDlg : public CPictureDlg {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace shell
