#pragma once

#include "editor/BoxStyle.h"
#include "editor/EditorEngine.h"
#include "editor/QuickAddBars.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>

class QPainter;

namespace editor {

class CTaleloomView;

// The pictures the tree view draws, loaded by the view.
struct TreeImages {
    const QImage& barFrame;   // the dashed frame behind a quick-add bar
    const QImage& modifyIcon; // before "查看修改内容"
    const QImage& tipFrame;   // behind the link's tip
};

// Draws one paint of the story tree view from the view's state: the chapter
// bands, the title box, the boxes near the view with their labels and
// texts, the connectors that cross it, the quick-add bars, the hover box
// over them and an open fly-out over everything, then the statistics strip
// and the status box. Only what may be visible is looked at.
class TreePainter {
public:
    TreePainter(QPainter& painter, const CTaleloomView& view, const TreeImages& images);
    // A painter for a picture of the tree of `size`, with layout point
    // (0, 0) at `scroll`: the bands, title, boxes, connectors and the hover
    // box as on screen, without the quick-add bars, fly-outs and overlays.
    TreePainter(QPainter& painter, const CTaleloomView& view, const TreeImages& images,
                QPoint scroll, QSize size);
    TreePainter(const TreePainter&) = delete;
    TreePainter& operator=(const TreePainter&) = delete;

    // Fills the whole viewport (or picture).
    void Paint();

    // Where the "查看修改内容" link of the status box lies in the viewport.
    static QRect StatusLink();
    // The text a box shows: longer than 57 characters, its first 55 and
    // "..."; the whole text when `whole` (the hover node).
    static QString ShownBoxText(const std::string& text, bool whole);
    // What the box of `key` shows inside it (a chapter end its fixed text,
    // the box under a jump node its target's text).
    static QString BoxText(const EditorEngine& engine, int key);
    // Where the body text of `key` stands, in layout coordinates: its
    // layout rectangle, grown down to the whole text for the hover node.
    static QRectF BodyRect(const EditorEngine& engine, int key);
    // The name in the title box: the book-list entry's, else the book's.
    static QString TitleText(const EditorEngine& engine);

private:
    void DrawBands();
    void DrawTitle();
    void DrawBox(int key);
    void DrawConnector(int key, const QRectF& hoverBody);
    // Returns the button whose fly-out is open among the bars drawn.
    const QuickAddButton* DrawBars();
    void DrawFlyout(const QuickAddButton* openButton);
    void DrawOverlays();

    QPainter& m_p;
    const CTaleloomView& m_view;
    TreeImages m_images;
    BarViewport m_viewport;
    bool m_picture = false;
    BoxStyle::Context m_style;
    // The visible part of the tree in layout coordinates.
    int m_top = 0;
    int m_bottom = 0;
    int m_left = 0;
    int m_right = 0;
};

} // namespace editor
