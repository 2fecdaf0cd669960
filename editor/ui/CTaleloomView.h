#pragma once

#include "editor/EditorEngine.h"
#include "editor/NodeKey.h"
#include "support/ui/EditorNotifications.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace editor {

// The story tree view: a custom-painted widget over the editor engine. It
// draws the laid-out tree (chapter bands, title box, node boxes, labels,
// connectors), scrolls it with 16-bit scroll bars, the wheel and by dragging,
// picks nodes by hit testing and runs the engine's commands from double
// clicks and context menus. Only what is visible is drawn.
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

    // Animated scrolls.
    void ScrollToNodeAnimated(int index);
    void ScrollToChapter(int chapter);
    void ScrollToEndAnimated();
    void RevealNodeAnimated(int index);

    static constexpr int kAnimSteps = 18;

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
    // Where a bar button (or fly-out entry) is drawn in the viewport.
    QRect ToViewport(const QRect& layoutRect) const {
        return layoutRect.translated(m_scrollX, m_scrollY);
    }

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
    void StartAnimation(double stepX, double stepY, int target);
    void AnimationStep();
    void OnHoverTimer();
    void OpenContextMenu(int key, QPoint globalPos);
    int ChapterOfKey(int key) const;
    // The bar button or fly-out entry under a viewport point, or null.
    BarButton* HitTestBar(QPoint viewportPoint);
    void ClickBar(BarButton& button);
    void DrawBars(QPainter& p, int viewTop, int viewBottom, int barShift, int hoverNode);

    ui::EditorNotifications& m_outer;
    std::unique_ptr<EditorEngine> m_engine;

    int m_scrollX = 0;
    int m_scrollY = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_settingBars = false;

    // Boxes by vertical stripe, for drawing and hit testing what is visible.
    // 256 px, or more when a tall tree would need over a million stripes.
    std::int64_t m_stripe = 256;
    std::int64_t m_stripeTop = 0;
    std::vector<std::vector<int>> m_stripes;

    std::vector<BarButton> m_bars;
    QImage m_barImage; // the dashed frame behind a bar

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
