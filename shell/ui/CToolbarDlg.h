#pragma once

#include "shell/ToolbarModel.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>

namespace ui {
class ImageSource;
}

namespace shell {

// The band under the menu: a row of picture buttons with a caption under
// each, the unread-message badge on "我的消息" and the right-aligned
// customer-service button. A click on an enabled button emits
// CommandClicked; the main frame posts that command to itself and keeps the
// buttons' enabled and checked states in step with its own.
class CToolbarDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kHoverDelayMs = 100;

    // `images` (the resource archive's pictures) must outlive the band.
    CToolbarDlg(const ui::ImageSource& images, const std::string& supportNumber,
                QWidget* parent = nullptr);

    void EnableButton(int command, bool enabled);
    void CheckButton(int command, bool checked);
    void SetButtonCaption(int command, const QString& text);
    // The unread count on "我的消息" (0: no badge; from 100 on "99+").
    void SetBadge(int count);
    // Replaces a button's four pictures by `baseName` + "_normal.png",
    // "_hover.png", "_disable.png" and "_checked.png".
    void SetButtonPictures(int command, const std::string& baseName);

    const ToolbarModel& Model() const { return m_model; }

    QSize sizeHint() const override;

signals:
    void CommandClicked(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The hover timer fired: the button under the last mouse position
    // becomes the hovered one.
    void OnHoverTimer();
    void ClearHover();
    // The decoded picture of an archive entry; a null image when missing.
    const QImage& Picture(const std::string& name);

    const ui::ImageSource& m_images;
    ToolbarModel m_model;
    QTimer m_hoverTimer;
    QPoint m_mouse{-1, -1};
    std::map<std::string, QImage> m_pictures;
};

} // namespace shell
