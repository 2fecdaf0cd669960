#pragma once

#include "editor/EditorEngine.h"
#include "editor/NodeKey.h"
#include "publishing/BookStatistics.h"
#include "support/ui/EditorNotifications.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

namespace ui {
class ImageSource;
}

namespace editor {

// The story tree view: a custom-painted widget over the editor engine. It
// draws the laid-out tree (chapter bands, title box, node boxes, labels,
// connectors), scrolls it with 16-bit scroll bars, the wheel and by dragging,
// picks nodes by hit testing and runs the engine's commands from double
// clicks and context menus. Only what is visible is drawn.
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
    const publishing::BookStatistics& Statistics() const { return m_stats; }
    // The overlays' texts and the link's place in the viewport.
    QString StatisticsText() const;
    QString StatusStateText() const;
    QString StatusTimeText() const { return m_statusTime; }
    QRect StatusLinkRect() const;
    bool IsStatusTipShown() const { return m_tipShown; }

    // Animated scrolls.
    void ScrollToNodeAnimated(int index);
    void ScrollToChapter(int chapter);
    void ScrollToEndAnimated();
    void RevealNodeAnimated(int index);

    static constexpr int kAnimSteps = 18;

    // The text a box shows: longer than 57 characters, its first 55 and
    // "..."; the whole text when `whole` (the hover node).
    static QString ShownBoxText(const std::string& text, bool whole);
    // What the box of `key` shows inside it (a chapter end its fixed text).
    QString BoxTextOf(int key) const;
    // Where the body text of `key` stands, in layout coordinates: its
    // layout rectangle, grown down to the whole text for the hover node.
    QRectF BodyRect(int key) const;
    // How far the quick-add bar of open end `node` is drawn below its place
    // (its box is the hover node, grown).
    int BarShift(int node) const;
    // The name in the title box: the book-list entry's, else the book's.
    QString TitleText() const;

    // One button of a quick-add bar, or one entry of its fly-out.
    struct BarButton {
        int node = kNoNode;
        std::optional<Command> command; // none for a button with a fly-out
        QRect rect;                     // layout coordinates
        QString caption;
        bool disabled = false;
        bool open = false;
        bool pressed = false;
        std::vector<BarButton> entries; // the fly-out
    };
    // Recomputes every bar from the open ends and the boxes.
    void RebuildQuickAddBars();
    const std::vector<BarButton>& QuickAddButtons() const { return m_bars; }
    // A layout rectangle in viewport coordinates.
    QRect ToViewport(const QRect& layoutRect) const {
        return layoutRect.translated(m_scrollX, m_scrollY);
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
    // Node keys whose boxes may meet the layout-space band [top, bottom),
    // ascending.
    std::vector<int> KeysInRange(int top, int bottom) const;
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
    // The bar button or fly-out entry under a viewport point, or null.
    BarButton* HitTestBar(QPoint viewportPoint);
    // What to add to an open button's fly-out entries (layout coordinates)
    // to get where they are drawn in the viewport.
    QPoint FlyoutOffset(const BarButton& button) const;
    void ClickBar(BarButton& button);
    // Draws the bars near the view; returns the button whose fly-out is open
    // (drawn by DrawFlyout once everything else is, the hover box included).
    const BarButton* DrawBars(QPainter& p, int viewTop, int viewBottom, int barShift,
                              int hoverNode);
    void DrawFlyout(QPainter& p, const BarButton* openButton);
    void DrawOverlays(QPainter& p);
    void OnTipTimer();
    // Stripes of the layout-space band [top, bottom), clamped to the index.
    std::pair<std::size_t, std::size_t> StripeSpan(std::int64_t top, std::int64_t bottom) const;
    // Quick-add bars (their first button's position in m_bars) whose open
    // end's box bottom lies in [top, bottom), ascending.
    std::vector<std::size_t> BarsInRange(int top, int bottom) const;
    void IndexBars();
    void AfterTextSetting();

    ui::EditorNotifications& m_outer;
    LocalSaveTarget& m_store;
    std::unique_ptr<EditorEngine> m_engine;

    int m_scrollX = 0;
    int m_scrollY = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_settingBars = false;
    QString m_idleMessage;

    // Boxes by vertical stripe, for drawing and hit testing what is visible.
    // 256 px, or more when a tall tree would need over a million stripes.
    std::int64_t m_stripe = 256;
    std::int64_t m_stripeTop = 0;
    std::vector<std::vector<int>> m_stripes;
    // Chapters whose bands meet each stripe, and quick-add bars by the
    // stripe of their open end's box bottom.
    std::vector<std::vector<int>> m_bandStripes;
    std::vector<std::vector<std::size_t>> m_barStripes;
    // Boxes whose connector to their parent is too long to be found by
    // looking near the view.
    std::vector<int> m_longConnectors;

    std::vector<BarButton> m_bars;
    const ui::ImageSource* m_images = nullptr;
    QImage m_barImage;             // the dashed frame behind a bar
    std::ptrdiff_t m_openBar = -1; // the bar button whose fly-out is open

    publishing::BookStatistics m_stats;
    const book::CBook* m_countedBook = nullptr;
    QString m_statusTime;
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
