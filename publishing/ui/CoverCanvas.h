#pragma once

#include "publishing/CoverLayout.h"

#include <QImage>
#include <QWidget>

class QPainter;

namespace publishing {

// The cover maker's canvas: draws the layout with its pictures and the
// frames of the selection, and turns the mouse into presses, drags and
// releases on the layout. The canvas rectangle is one pixel inside the
// widget, which draws the 1-pixel frame around it.
class CoverCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 400;

    // `layout` must outlive the widget.
    explicit CoverCanvas(CoverLayout& layout, QWidget* parent = nullptr);

    // Where the layout's canvas lies in this widget.
    static ui::Rect CanvasRect() { return {1, 1, 1 + kWidth, 1 + kHeight}; }

    // The decoded pictures of the background and portrait (null: not there
    // or not downloaded yet).
    void SetPictures(QImage background, QImage portrait);
    const QImage& BackgroundPicture() const { return m_background; }
    const QImage& PortraitPicture() const { return m_portrait; }

    // Draws the cover without frames into a kWidth x kHeight picture.
    QImage Render() const;

signals:
    // A press changed what is selected, or a drag moved it.
    void selectionChanged();
    void moved();
    // The right button went up away from a drag.
    void rightReleased(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Background, portrait and texts; with the frames when `frames`.
    void Paint(QPainter& painter, bool frames) const;

    CoverLayout& m_layout;
    QImage m_background;
    QImage m_portrait;
};

} // namespace publishing
