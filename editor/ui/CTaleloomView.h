#pragma once

#include "editor/EditorEngine.h"
#include "editor/NodeKey.h"
#include "editor/QuickAddBars.h"
#include "editor/VisibleBoxIndex.h"
#include "editor/ui/StatusBox.h"
#include "editor/ui/TreePainter.h"
#include "publishing/BookStatistics.h"
#include "support/ui/EditorNotifications.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;

namespace ui {
class ImageSource;
}

namespace editor {

// The story tree view: a custom-painted widget over the editor engine. It
// has the laid-out tree drawn (chapter bands, title box, node boxes, labels,
// connectors, quick-add bars; TreePainter), scrolls it with 16-bit scroll
// bars, the wheel and by dragging, animates scrolls to a node, picks nodes
// and bar buttons by hit testing and runs the engine's commands from
// clicks, double clicks and context menus. Only what is visible is looked
// at: VisibleBoxIndex says what lies near the view, QuickAddBars where the
// bars and their fly-outs are.
//
// Over the tree it keeps two overlays: the statistics strip with the book's
// counts and the status box with the book's state, its last confirmed save
// and the "查看修改内容" link.
//
// The view owns the engine. It takes the engine's notifications itself and
// passes those it does not handle on to `environment.notifications`.
class CTaleloomView : public QAbstractScrollArea, private ui::EditorNotifications {
    Q_OBJECT
public:
    CTaleloomView(const EditorEnvironment& environment, const MeasureRects& measures,
                  QWidget* parent = nullptr);
    ~CTaleloomView() override;

    EditorEngine& Engine() { return *m_engine; }
    const EditorEngine& Engine() const { return *m_engine; }

    // The box under a point of the viewport, or -1.
    int HitTestNode(QPoint viewportPoint) const;
    // The scroll offsets added to every layout coordinate (0 or negative).
    QPoint ScrollOffset() const { return {m_scrollX, m_scrollY}; }
    void SetScrollOffset(QPoint offset);
    // Where a node's box is drawn in the viewport (its layout rectangle with
    // the top raised by 12), or an empty rectangle.
    QRect NodeRectInViewport(int key) const;
    // The node the running animation flashes red, or -1.
    int AnimationTarget() const { return m_animStep < kAnimSteps ? m_animTarget : kNoNode; }
    bool IsAnimating() const { return m_animTimer.isActive(); }

    // What the empty view says while no book is open (who is logged in and
    // what to do next); empty: nothing.
    // Where the view finds its pictures (the quick-add bar frame, the
    // modified-content link); without a source they are not drawn. The
    // source must outlive the view.
    void SetImageSource(const ui::ImageSource* images) { m_images = images; }
    void SetIdleMessage(const QString& message);
    QString IdleMessage() const { return m_idleMessage; }

    // The book-wide text settings, as the frame's commands run them: after
    // the pending-save gate the texts are reformatted, saved locally and
    // shown; TextSettingsChanged tells the frame to refresh the commands'
    // states. Centring to the value the book already has does nothing, and
    // the indent cannot change while the text is centred.
    void SetAlignCenter(bool on);
    void SetTextIndent(bool on);
    bool IsTextCentred() const;

    // Counts the book again and re-reads the status box's state and time
    // (after a book is opened, after every save, local or on the server).
    void RefreshStatus();
    const publishing::BookStatistics& Statistics() const { return m_status.Statistics(); }
    // The overlays' texts and the link's place in the viewport.
    QString StatisticsText() const { return m_status.StatisticsText(); }
    QString StatusStateText() const;
    QString StatusTimeText() const { return m_status.TimeText(); }
    QRect StatusLinkRect() const;
    bool IsStatusTipShown() const { return m_tipShown; }

    // The tree as pictures, drawn as on screen without the quick-add bars,
    // fly-outs and overlays: slices of at most 3000 pixels from the top,
    // each as wide as the layout's extent, written as prefix + "_" + n +
    // ".png". True when every slice was written (also when there was
    // nothing to write); a failure has been shown and the slices before it
    // stay. `written`, when given, receives the files written. The scroll
    // position does not change.
    // `progress`, when given, hears (slices written, slices in all) before
    // each slice and once at the end.
    bool ExportTreePictures(const QString& prefix, QStringList* written = nullptr,
                            const std::function<void(int, int)>& progress = {});
    // One slice `height` pixels high whose top is layout y = -yOffset, into
    // the PNG file `fileName`; a failure leaves no file and is shown.
    bool RenderBookTreeToFile(const QString& fileName, int height, int yOffset);

    // Animated scrolls.
    void ScrollToNodeAnimated(int index);
    void ScrollToChapter(int chapter);
    void ScrollToEndAnimated();
    void RevealNodeAnimated(int index);

    static constexpr int kAnimSteps = 18;

    // The text a box shows: longer than 57 characters, its first 55 and
    // "..."; the whole text when `whole` (the hover node).
    static QString ShownBoxText(const std::string& text, bool whole) {
        return TreePainter::ShownBoxText(text, whole);
    }
    // What the box of `key` shows inside it (a chapter end its fixed text).
    QString BoxTextOf(int key) const { return TreePainter::BoxText(*m_engine, key); }
    // Where the body text of `key` stands, in layout coordinates: its
    // layout rectangle, grown down to the whole text for the hover node.
    QRectF BodyRect(int key) const { return TreePainter::BodyRect(*m_engine, key); }
    // How far the quick-add bar of open end `node` is drawn below its place
    // (its box is the hover node, grown).
    int BarShift(int node) const { return QuickAddBars::Shift(node, BarView()); }
    // The name in the title box: the book-list entry's, else the book's.
    QString TitleText() const { return TreePainter::TitleText(*m_engine); }

    using BarButton = QuickAddButton;
    // Recomputes every bar from the open ends and the boxes.
    void RebuildQuickAddBars();
    const std::vector<BarButton>& QuickAddButtons() const { return m_bars.Buttons(); }
    const QuickAddBars& Bars() const { return m_bars; }
    const VisibleBoxIndex& Index() const { return m_index; }
    // Where the bars are seen from now: the scroll, the viewport's size and
    // the hover node's grown box.
    BarViewport BarView() const;
    // A layout rectangle in viewport coordinates.
    QRect ToViewport(const ui::Rect& layoutRect) const {
        return QRect(layoutRect.left + m_scrollX, layoutRect.top + m_scrollY, layoutRect.Width(),
                     layoutRect.Height());
    }
    // Where a bar button or fly-out entry is drawn, and clicked, in the
    // viewport: below a grown hover node its bar moves down with it, and an
    // open fly-out is kept inside the view.
    QRect DrawnButtonRect(const BarButton& button) const;

signals:
    // A text setting changed: the commands' enabled states follow it.
    void TextSettingsChanged();
    // The author clicked "查看修改内容".
    void ModifyListRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // ui::EditorNotifications
    void ShowNode(int key) override;
    void SelectChapter(int chapter) override;
    void ChapterListChanged() override;
    void SaveStateChanged() override;
    void UndoEnabled(bool enabled) override;
    void LayoutChanged() override;
    void Repaint() override;
    void RevealNode(int index) override;
    void ScrollToNode(int index) override;
    void ScrollToEnd() override;

    void RebuildIndex();
    void Clamp();
    void UpdateScrollBars();
    // The scroll extents: the last chapter band's bottom, and how much wider
    // the tree's extent is than the client area.
    int VerticalExtent() const;
    int HorizontalExtent() const;
    // A page of a scroll bar is 240 of its units, whatever the thumb's size.
    static void PageBy(QScrollBar& bar, int action);
    void StartAnimation(double stepX, double stepY, int target);
    void AnimationStep();
    void OnHoverTimer();
    void OpenContextMenu(int key, QPoint globalPos);
    int ChapterOfKey(int key) const;
    void ClickBar(BarButton& button);
    void OnTipTimer();
    void AfterTextSetting();

    ui::EditorNotifications& m_outer;
    ui::MessageBox& m_messages;
    LocalSaveTarget& m_store;
    std::unique_ptr<EditorEngine> m_engine;

    int m_scrollX = 0;
    int m_scrollY = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_settingBars = false;
    QString m_idleMessage;

    VisibleBoxIndex m_index;
    // The generation of the layout m_index was filed from.
    std::uint64_t m_indexedLayout = 0;
    QuickAddBars m_bars;
    const ui::ImageSource* m_images = nullptr;
    QImage m_barImage;    // the dashed frame behind a bar
    QImage m_sliceBuffer; // the picture every slice is drawn into, while exporting

    StatusBox m_status;
    QImage m_modifyIcon;
    QImage m_tipImage;
    QTimer m_tipTimer;
    bool m_tipShown = false;

    bool m_panning = false;
    QPoint m_lastPan;
    QTimer m_hoverTimer;
    QPoint m_hoverPoint;

    QTimer m_animTimer;
    int m_animTarget = kNoNode;
    int m_animStep = kAnimSteps;
    double m_stepX = 0;
    double m_stepY = 0;
};

} // namespace editor
