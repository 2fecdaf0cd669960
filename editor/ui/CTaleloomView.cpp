/*
 * Draws the story tree in a scroll area and turns mouse, wheel and scroll-bar input into engine
 * calls. The view owns the engine and gives it an environment whose notification target is the
 * view itself. Each notification updates the view's state and is then passed to the outer target.
 * The tree's position is two offsets, m_scrollX and m_scrollY. Panning, the wheel, timed
 * animations and the bars all change them, then Clamp keeps them in range and syncs the bars. A
 * box index keyed on the layout's generation serves hit tests, and tree pictures are exported
 * slice by slice.
 */
#include "editor/ui/CTaleloomView.h"

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/TreePicturePlan.h"
#include "editor/ui/ContextMenuPopup.h"
#include "editor/ui/QtImages.h"

#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// The largest bar range; longer extents are mapped onto it by m_scaleX and m_scaleY.
constexpr int kScrollBarMax = 65535;
// Bar units for one arrow step and for one page step (PageBy).
constexpr int kLineStep = 80;
constexpr int kPageStep = 240;

// Makes a QRect from the rect's left and top and its width and height.
QRect ToQRect(const ui::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace

CTaleloomView::CTaleloomView(const EditorEnvironment& environment, const MeasureRects& measures,
                             QWidget* parent)
    : QAbstractScrollArea(parent), m_outer(environment.notifications),
      m_messages(environment.messages), m_store(environment.store) {
    // A copy of the caller's environment with this view as the notification target, so the
    // engine's notifications reach this view's methods first. The caller's own target is kept in
    // m_outer and receives them afterwards.
    const EditorEnvironment own{environment.messages,
                                environment.confirmDialog,
                                environment.jumpDialog,
                                environment.waitDialog,
                                environment.itemEditDialog,
                                environment.syncDialog,
                                *this,
                                environment.clicks,
                                environment.store,
                                environment.bookList};
    m_engine = std::make_unique<EditorEngine>(own, measures);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hover timers are single-shot, so a stream of mouse moves starts one check per 100 ms.
    // The animation timer repeats every 5 ms until AnimationStep stops it.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(100);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnHoverTimer(); });
    m_animTimer.setInterval(5);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { AnimationStep(); });
    // Each bar's page actions are changed to a fixed 240-unit step before the bar applies them.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [bar](int action) { PageBy(*bar, action); });
    }
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(100);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] { OnTipTimer(); });
}

CTaleloomView::~CTaleloomView() = default;

// ---- Notifications from the engine ----

void CTaleloomView::ShowNode(int key) {
    m_outer.ShowNode(key);
    viewport()->update();
}

void CTaleloomView::SelectChapter(int chapter) {
    m_outer.SelectChapter(chapter);
}

void CTaleloomView::ChapterListChanged() {
    m_outer.ChapterListChanged();
}

void CTaleloomView::SaveStateChanged() {
    RefreshStatus();
    m_outer.SaveStateChanged();
}

void CTaleloomView::UndoEnabled(bool enabled) {
    m_outer.UndoEnabled(enabled);
}

// Without a book, the scroll and any running animation are reset. The status is recounted only
// when the open book differs from the one last counted. The index and bars are rebuilt before
// Clamp, which reads the layout's extent.
void CTaleloomView::LayoutChanged() {
    if (!m_engine->Book()) {
        m_scrollX = 0;
        m_scrollY = 0;
        m_animTimer.stop();
        m_animTarget = kNoNode;
        m_animStep = kAnimSteps;
    }
    if (m_engine->Book() != m_status.CountedBook()) {
        RefreshStatus();
    }
    RebuildIndex();
    RebuildQuickAddBars();
    Clamp();
    m_outer.LayoutChanged();
    viewport()->update();
}

void CTaleloomView::Repaint() {
    m_outer.Repaint();
    viewport()->update();
}

void CTaleloomView::RevealNode(int index) {
    m_outer.RevealNode(index);
    RevealNodeAnimated(index);
}

void CTaleloomView::ScrollToNode(int index) {
    m_outer.ScrollToNode(index);
    ScrollToNodeAnimated(index);
}

void CTaleloomView::ScrollToEnd() {
    m_outer.ScrollToEnd();
    ScrollToEndAnimated();
}

// ---- Visible boxes ----

void CTaleloomView::RebuildIndex() {
    // The engine announces the layout after every edit and again once the
    // open ends are current; the boxes only move with a new layout.
    const TreeLayout& layout = m_engine->Layout();
    // An unchanged generation means the boxes are where they were, so the rebuild is skipped.
    if (layout.Generation() == m_indexedLayout) {
        return;
    }
    m_index.Rebuild(layout);
    m_indexedLayout = layout.Generation();
}

// Converts the point to layout coordinates by removing the scroll, and asks the index for keys
// whose boxes span that row. Each box is then tested with its right and bottom edges excluded. For
// example, scroll (-100, -40) and point (30, 60) test the layout point (130, 100).
int CTaleloomView::HitTestNode(QPoint p) const {
    const int x = p.x() - m_scrollX;
    const int y = p.y() - m_scrollY;
    const TreeLayout& layout = m_engine->Layout();
    for (int key : m_index.KeysInRange(y, y + 1)) {
        const ui::Rect* r = layout.FindBox(key);
        if (r && x >= r->left && x < r->right && y >= r->top && y < r->bottom) {
            return key;
        }
    }
    return kNoNode;
}

// Grown upward by kLabelRaise so the label drawn above the box is included. Empty when the key has
// no box.
QRect CTaleloomView::NodeRectInViewport(int key) const {
    const ui::Rect* r = m_engine->Layout().FindBox(key);
    if (!r) {
        return {};
    }
    return QRect(r->left + m_scrollX, r->top - kLabelRaise + m_scrollY, r->Width(),
                 r->Height() + kLabelRaise);
}

// A proxy key takes its jumper item's chapter. Returns -1 when there is no book, no node or no
// item.
int CTaleloomView::ChapterOfKey(int key) const {
    const book::CBook* book = m_engine->Book();
    if (!book || key == kNoNode) {
        return -1;
    }
    const book::BookItem* item = book->FindItem(IsProxyKey(key) ? JumperOf(key) : key);
    return item ? item->Chapter() : -1;
}

void CTaleloomView::PageBy(QScrollBar& bar, int action) {
    // Called before the bar takes the position its action computed.
    if (action == QAbstractSlider::SliderPageStepAdd) {
        // For example, value 1000 with a maximum of 1100 moves to 1100, not 1240.
        bar.setSliderPosition(std::min(bar.maximum(), bar.value() + kPageStep));
    } else if (action == QAbstractSlider::SliderPageStepSub) {
        bar.setSliderPosition(std::max(bar.minimum(), bar.value() - kPageStep));
    }
}

void CTaleloomView::SetIdleMessage(const QString& message) {
    m_idleMessage = message;
    viewport()->update();
}

// ---- Painting ----

void CTaleloomView::paintEvent(QPaintEvent*) {
    // Loaded when first drawn rather than once for good: the archive may
    // open after the view is made.
    if (m_engine->Book()) {
        if (m_modifyIcon.isNull()) {
            m_modifyIcon = LoadImage(m_images, "images/modifydetail.png");
        }
        // The tip background is loaded only once the tip is first shown.
        if (m_tipShown && m_tipImage.isNull()) {
            m_tipImage = LoadImage(m_images, "images/modifydetailtip_bg.png");
        }
    }
    QPainter p(viewport());
    TreePainter(p, *this, {m_barImage, m_modifyIcon, m_tipImage}).Paint();
}

// ---- Tree pictures ----

bool CTaleloomView::ExportTreePictures(const QString& prefix, QStringList* written,
                                       const std::function<void(int, int)>& progress) {
    // With no book, nothing is written and the export counts as a success.
    const book::CBook* book = m_engine->Book();
    if (!book) {
        return true;
    }
    const TreePicturePlan plan = TreePicturePlan::For(m_engine->Layout(), book->GetChapterCount());
    // One picture for every slice: a tree of many slices would otherwise
    // have the system hand out and take back the same large block each time.
    if (!plan.slices.empty()) {
        // The buffer is sized by the first slice. RenderBookTreeToFile uses it when the width
        // matches and the slice is no taller; otherwise it makes its own image.
        m_sliceBuffer = QImage(plan.width, plan.slices.front(), QImage::Format_RGB32);
    }
    // The guard frees the buffer on every return, including the early return after a failed slice.
    struct Release {
        QImage& buffer;
        ~Release() { buffer = QImage(); }
    } release{m_sliceBuffer};
    const int total = static_cast<int>(plan.slices.size());
    int top = 0;
    // top sums the heights of the slices already written, and drawing at -top shows the next band.
    // For example, slices of 4000, 4000 and 1500 are drawn at 0, -4000 and -8000 into prefix_0.png
    // to prefix_2.png.
    for (std::size_t n = 0; n < plan.slices.size(); ++n) {
        // progress receives the slice about to be written and the total, then (total, total) at
        // the end.
        if (progress) {
            progress(static_cast<int>(n), total);
        }
        const QString name = prefix + QStringLiteral("_%1.png").arg(n);
        if (!RenderBookTreeToFile(name, plan.slices[n], -top)) {
            return false;
        }
        if (written) {
            written->append(name);
        }
        top += plan.slices[n];
    }
    if (progress) {
        progress(total, total);
    }
    return true;
}

bool CTaleloomView::RenderBookTreeToFile(const QString& fileName, int height, int yOffset) {
    const book::CBook* book = m_engine->Book();
    const TreeLayout& layout = m_engine->Layout();
    const TreePicturePlan plan = TreePicturePlan::For(layout, book ? book->GetChapterCount() : 0);
    // Step 1 reports an image that could not be made; step 2 reports any file or write error.
    const auto fail = [&](int step) {
        m_messages.Show("RenderBookTreeToFile " + std::to_string(step) + " w=" +
                            std::to_string(plan.width) + " h=" + std::to_string(plan.height),
                        "", ui::Icon::None, ui::Buttons::Ok);
        return false;
    };
    QImage picture;
    if (plan.width > 0 && height > 0) {
        // The borrowed picture paints straight into m_sliceBuffer's memory and lives only within
        // this call.
        if (m_sliceBuffer.width() == plan.width && m_sliceBuffer.height() >= height) {
            // The export's picture, its top `height` rows (no copy).
            picture = QImage(m_sliceBuffer.bits(), plan.width, height, m_sliceBuffer.bytesPerLine(),
                             m_sliceBuffer.format());
        } else {
            picture = QImage(plan.width, height, QImage::Format_RGB32);
        }
    }
    // The picture is also null when the width or height is not positive, since it stays
    // default-constructed.
    if (picture.isNull()) {
        return fail(1);
    }
    {
        QPainter p(&picture);
        // The extent's left edge on the picture's left edge; the view's own
        // scroll is left alone.
        TreePainter(p, *this, {m_barImage, m_modifyIcon, m_tipImage},
                    QPoint(-layout.ExtentLeft(), yOffset), picture.size())
            .Paint();
    }
    // Written under a temporary name and renamed when complete, so a failed
    // write leaves no partial picture behind.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(2);
    }
    QImageWriter writer(&file, "png");
    // zlib's lighter levels: half the time of the default for a fifth more
    // bytes, which matters for trees of many slices.
    writer.setQuality(80);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return fail(2);
    }
    if (!file.commit()) {
        return fail(2);
    }
    return true;
}

// ---- Quick-add bars ----

void CTaleloomView::RebuildQuickAddBars() {
    // Loaded here rather than once for good: the archive may open after the
    // view is made.
    if (m_barImage.isNull()) {
        m_barImage = LoadImage(m_images, "images/toolbar/xuxiankuang.png");
    }
    // Without a book the bars are emptied. Either way the index gets the current anchors, so hit
    // tests never see bars from a previous layout.
    const book::CBook* book = m_engine->Book();
    if (!book) {
        m_bars.Clear();
    } else {
        const std::optional<BookListEntry> entry = m_engine->Entry();
        // The last argument is true only when the book-list entry exists and its type is 1.
        m_bars.Rebuild(*book, m_engine->Layout(), m_engine->OpenEnds(), entry && entry->type == 1);
    }
    m_index.IndexBars(m_bars.Anchors());
}

// Packs the scroll, the viewport size and the hovered node for the bar set's drawing and hit
// tests. When a node is hovered, it also adds how far the node's drawn body reaches below its
// layout box, and the area covered by the body and its raised label. For example, a box bottom of
// 300 and a body bottom of 340 give a growth of 40.
BarViewport CTaleloomView::BarView() const {
    BarViewport view;
    view.scroll = {m_scrollX, m_scrollY};
    view.width = viewport()->width();
    view.height = viewport()->height();
    view.hoverNode = m_engine->HoverNode();
    if (const ui::Rect* box =
            view.hoverNode != kNoNode ? m_engine->Layout().FindBox(view.hoverNode) : nullptr) {
        const QRectF body = BodyRect(view.hoverNode);
        view.hoverGrowth = int(body.bottom()) - box->bottom;
        view.hoverCover = {int(body.left()), int(body.top()) - kLabelRaise, int(body.right()),
                           int(body.bottom())};
    }
    return view;
}

QRect CTaleloomView::DrawnButtonRect(const BarButton& button) const {
    return ToQRect(m_bars.DrawnRect(button, BarView()));
}

// The current node is set before the command runs, so the command acts on the bar's node.
void CTaleloomView::ClickBar(BarButton& button) {
    const BarClick click = m_bars.Click(button);
    if (click.command) {
        m_engine->SetCurrentNode(click.node);
        // The command rebuilds the bars; `button` is gone after this.
        m_engine->OnCommand(*click.command, CommandSource::QuickAddBar);
    }
    // Repaints only when the click says the bars' look changed.
    if (click.repaint) {
        viewport()->update();
    }
}

// ---- Scrolling ----

void CTaleloomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect r = viewport()->rect();
    // The layout widens its extent to the client rectangle and centres the
    // title in it, so a new width is a new layout.
    m_engine->SetClientRect({0, 0, r.width(), r.height()});
    // The index and bars follow the new layout before Clamp reads its extent.
    RebuildIndex();
    RebuildQuickAddBars();
    Clamp();
}

void CTaleloomView::SetScrollOffset(QPoint offset) {
    m_scrollX = offset.x();
    m_scrollY = offset.y();
    Clamp();
    viewport()->update();
}

// The bottom of the last chapter band in the map's order, or 0 when there are no chapters.
int CTaleloomView::VerticalExtent() const {
    const auto& bands = m_engine->Layout().ChapterBands();
    return bands.empty() ? 0 : bands.rbegin()->second.bottom;
}

// How much wider the layout is than the viewport; negative when the layout is narrower.
int CTaleloomView::HorizontalExtent() const {
    const TreeLayout& layout = m_engine->Layout();
    return (layout.ExtentRight() - layout.ExtentLeft()) - viewport()->width();
}

// A positive m_scrollX is cut back so the extent's left edge stays at the viewport's left. A
// negative m_scrollX is raised so the extent's right edge stays at the viewport's right. m_scrollY
// is kept in [-lastBottom, 0]. For example, ExtentLeft -200 with a scroll of 300 gives a scroll of
// 200.
void CTaleloomView::Clamp() {
    const TreeLayout& layout = m_engine->Layout();
    const int width = viewport()->width();
    if (m_scrollX > 0 && m_scrollX + layout.ExtentLeft() > 0) {
        m_scrollX = -layout.ExtentLeft();
    }
    if (m_scrollX < 0 && m_scrollX + layout.ExtentRight() < width) {
        m_scrollX = width - layout.ExtentRight();
    }
    if (m_scrollY > 0) {
        m_scrollY = 0;
    }
    const int lastBottom = VerticalExtent();
    if (m_scrollY + lastBottom < 0) {
        m_scrollY = -lastBottom;
    }
    UpdateScrollBars();
}

void CTaleloomView::UpdateScrollBars() {
    // Showing or hiding a bar resizes the viewport, which lays the tree out
    // again and clamps: that nested call leaves the bars to this one.
    if (m_settingBars) {
        return;
    }
    m_settingBars = true;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const bool hasBook = m_engine->Book() != nullptr;
    // A bar that appears takes room from the other direction; a few rounds
    // settle which bars are shown.
    for (int round = 0; round < 3; ++round) {
        // The vertical bar shows when the last band runs below the viewport. The horizontal bar
        // shows whenever the widths differ, whether the layout is wider or narrower.
        const bool showV = hasBook && VerticalExtent() > viewport()->height();
        const bool showH = hasBook && HorizontalExtent() != 0;
        const Qt::ScrollBarPolicy vPolicy = showV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        const Qt::ScrollBarPolicy hPolicy = showH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (vPolicy == verticalScrollBarPolicy() && hPolicy == horizontalScrollBarPolicy()) {
            break;
        }
        setVerticalScrollBarPolicy(vPolicy);
        setHorizontalScrollBarPolicy(hPolicy);
    }
    const TreeLayout& layout = m_engine->Layout();
    const int vExtent = std::max(VerticalExtent(), 0);
    const int hExtent = std::max(HorizontalExtent(), 0);
    // The bars count in 16 bits: larger extents are scaled down.
    m_scaleY = vExtent > kScrollBarMax - 1 ? double(kScrollBarMax) / vExtent : 1.0;
    m_scaleX = hExtent > kScrollBarMax - 1 ? double(kScrollBarMax) / hExtent : 1.0;
    v->setRange(0, std::min(vExtent, kScrollBarMax));
    h->setRange(0, std::min(hExtent, kScrollBarMax));
    // A line is 80 of the bar's units, which move the tree 80 px divided by
    // the scale. The thumb shows the visible share of the tree (Qt sizes it
    // by the page step); a page still moves 240 units (PageBy).
    v->setSingleStep(kLineStep);
    h->setSingleStep(kLineStep);
    v->setPageStep(std::max(1, int(viewport()->height() * m_scaleY)));
    h->setPageStep(std::max(1, int(viewport()->width() * m_scaleX)));
    // The horizontal value is the scaled distance of the extent's left edge from the viewport's
    // left edge. The sum is taken in 64 bits before scaling.
    h->setValue(int(std::abs(std::int64_t{layout.ExtentLeft()} + m_scrollX) * m_scaleX));
    v->setValue(int(-std::int64_t{m_scrollY} * m_scaleY));
    m_settingBars = false;
}

// Ignored while UpdateScrollBars sets the bars, so its setValue calls don't feed back into the
// offsets. Otherwise it inverts that mapping: a vertical value of 500 at scale 0.5 gives m_scrollY
// = -1000.
void CTaleloomView::scrollContentsBy(int, int) {
    if (m_settingBars) {
        return;
    }
    // The bar moved (thumb, arrows, pages): the offsets follow its position.
    m_scrollX = int(-(horizontalScrollBar()->value() / m_scaleX)) - m_engine->Layout().ExtentLeft();
    m_scrollY = int(-(verticalScrollBar()->value() / m_scaleY));
    Clamp();
    viewport()->update();
}

void CTaleloomView::wheelEvent(QWheelEvent* event) {
    // One notch of 120 units moves 50 px. Integer division drops the remainder, so a delta under
    // 120 moves nothing.
    m_scrollY += (event->angleDelta().y() / 120) * 50;
    Clamp();
    viewport()->update();
    event->accept();
}

// ---- Animated scrolls ----

void CTaleloomView::StartAnimation(double stepX, double stepY, int target) {
    // Each tick moves by the same step for kAnimSteps ticks. The callers compute the step as the
    // total distance divided by kAnimSteps.
    m_stepX = stepX;
    m_stepY = stepY;
    m_animTarget = target;
    m_animStep = 0;
    m_animTimer.start();
    viewport()->update();
}

// Clamp can hold the view at an edge while ticks continue. m_animTarget returns to kNoNode on the
// last tick.
void CTaleloomView::AnimationStep() {
    m_scrollX += int(m_stepX);
    m_scrollY += int(m_stepY);
    ++m_animStep;
    if (m_animStep >= kAnimSteps) {
        m_animTimer.stop();
        m_animTarget = kNoNode;
    }
    Clamp();
    viewport()->update();
}

// Moves the box's horizontal centre to the viewport's centre and its top to 100 px below the
// viewport's top. For example, at scroll 0 a box centred at 400 in a 600 px view needs -100 in
// total, which is spread over kAnimSteps ticks.
void CTaleloomView::ScrollToNodeAnimated(int index) {
    const ui::Rect* box = m_engine->Layout().FindBox(index);
    if (!box) {
        return;
    }
    const QRect c = viewport()->rect();
    StartAnimation(double(c.left() + c.width() / 2 - m_scrollX - box->left - box->Width() / 2) /
                       kAnimSteps,
                   double(c.top() - m_scrollY - box->top + 100) / kAnimSteps, index);
}

// Uses the same target as for a node, taken from the chapter band. An unknown chapter does
// nothing.
void CTaleloomView::ScrollToChapter(int chapter) {
    const auto& bands = m_engine->Layout().ChapterBands();
    auto it = bands.find(chapter);
    if (it == bands.end()) {
        return;
    }
    const ui::Rect& band = it->second;
    const QRect c = viewport()->rect();
    StartAnimation(double(c.left() + c.width() / 2 - m_scrollX - band.left - band.Width() / 2) /
                       kAnimSteps,
                   double(c.top() - m_scrollY - band.top + 100) / kAnimSteps, kNoNode);
}

// Brings the last band's bottom to the viewport's bottom and centres the band horizontally.
void CTaleloomView::ScrollToEndAnimated() {
    const auto& bands = m_engine->Layout().ChapterBands();
    if (bands.empty()) {
        return;
    }
    const ui::Rect& band = bands.rbegin()->second;
    const QRect c = viewport()->rect();
    StartAnimation(double(c.left() + c.width() / 2 - m_scrollX - band.left - band.Width() / 2) /
                       kAnimSteps,
                   double(c.top() + c.height() - m_scrollY - band.bottom) / kAnimSteps, kNoNode);
}

// Moves only when needed. It scrolls horizontally when the box's centre lies right of five sixths
// of the viewport width. It scrolls vertically when the box's top lies below five sixths of the
// height, and then a further 100 px up. A box already in view still starts an animation, with zero
// steps.
void CTaleloomView::RevealNodeAnimated(int index) {
    const ui::Rect* box = m_engine->Layout().FindBox(index);
    if (!box) {
        return;
    }
    const QRect c = viewport()->rect();
    double stepX = 0;
    double stepY = 0;
    const int centre = box->left + box->Width() / 2;
    const int limitX = c.left() + c.width() / 2 + c.width() / 3 - m_scrollX;
    if (centre > limitX) {
        stepX = double(limitX - centre) / kAnimSteps;
    }
    const int limitY = c.top() + c.height() / 2 + c.height() / 3 - m_scrollY;
    if (box->top > limitY) {
        stepY = double(limitY - box->top - 100) / kAnimSteps;
    }
    StartAnimation(stepX, stepY, index);
}

// ---- Mouse ----

void CTaleloomView::mousePressEvent(QMouseEvent* event) {
    // A press while already panning is ignored. Every other left press starts panning. A press on
    // a node shows the node and selects its chapter; otherwise a bar under the point is drawn as
    // pressed.
    if (event->button() != Qt::LeftButton || m_panning) {
        return;
    }
    m_panning = true;
    m_lastPan = event->position().toPoint();
    const int key = HitTestNode(m_lastPan);
    if (key != kNoNode) {
        m_outer.ShowNode(key);
        m_outer.SelectChapter(ChapterOfKey(key));
    } else if (BarButton* button =
                   m_bars.HitTest({m_lastPan.x(), m_lastPan.y()}, BarView(), m_index)) {
        button->pressed = true;
        viewport()->update();
    }
}

// While panning, the tree follows the mouse by the distance moved since the last event. Otherwise
// the point is stored. If the hover timer is idle and no bar is under the pointer, both 100 ms
// timers start, and the check then uses the latest stored point.
void CTaleloomView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_panning) {
        m_scrollX += pos.x() - m_lastPan.x();
        m_scrollY += pos.y() - m_lastPan.y();
        m_lastPan = pos;
        Clamp();
        viewport()->update();
        return;
    }
    m_hoverPoint = pos;
    if (!m_hoverTimer.isActive() && !m_bars.HitTest({pos.x(), pos.y()}, BarView(), m_index)) {
        m_hoverTimer.start();
        m_tipTimer.start();
    }
}

// The node under the hover point becomes current, or no node when there is none. The hand cursor
// marks nodes and the title box.
void CTaleloomView::OnHoverTimer() {
    const int key = HitTestNode(m_hoverPoint);
    m_engine->SetCurrentNode(key);
    const ui::Rect& title = m_engine->Layout().TitleBox();
    const int x = m_hoverPoint.x() - m_scrollX;
    const int y = m_hoverPoint.y() - m_scrollY;
    const bool onTitle = x >= title.left && x < title.right && y >= title.top && y < title.bottom;
    viewport()->setCursor(key != kNoNode || onTitle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

// A release on the status link ends panning and requests the modify list instead of a bar click.
// Otherwise every bar is released, and only a bar still under the pointer gets the click.
void CTaleloomView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (StatusLinkRect().contains(pos)) {
            m_panning = false;
            emit ModifyListRequested();
            return;
        }
        m_panning = false;
        m_bars.ReleaseAll();
        if (BarButton* button = m_bars.HitTest({pos.x(), pos.y()}, BarView(), m_index)) {
            ClickBar(*button);
        } else {
            viewport()->update();
        }
        return;
    }
    // A right click makes the node under it current, or clears the current node on an empty spot.
    // The node's menu opens unless the node is locked.
    if (event->button() == Qt::RightButton) {
        const int key = HitTestNode(pos);
        m_engine->SetCurrentNode(key);
        if (key == kNoNode) {
            return;
        }
        m_outer.SelectChapter(ChapterOfKey(key));
        if (!m_engine->IsNodeLocked(key)) {
            OpenContextMenu(key, viewport()->mapToGlobal(pos));
        }
    }
}

// A double click on a proxy scrolls to the jumper's target and selects its chapter instead of
// editing. Any other node opens the text editor.
void CTaleloomView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_panning = false;
    const int key = HitTestNode(event->position().toPoint());
    m_engine->SetCurrentNode(key);
    if (key == kNoNode) {
        return;
    }
    if (IsProxyKey(key)) {
        const book::BookItem* jumper = m_engine->Book()->FindItem(JumperOf(key));
        if (jumper && jumper->Jump()) {
            ScrollToNodeAnimated(jumper->Jump()->Index());
            m_outer.SelectChapter(jumper->Jump()->Chapter());
        }
        return;
    }
    m_engine->EditNode(key);
}

// ---- Overlays ----

void CTaleloomView::RefreshStatus() {
    // Repaints only when Refresh reports a change.
    if (m_status.Refresh(*m_engine, m_store)) {
        viewport()->update();
    }
}

QString CTaleloomView::StatusStateText() const {
    return StatusBox::StateText(m_engine->Entry());
}

// Empty without a book, so neither clicks nor the tip can hit it.
QRect CTaleloomView::StatusLinkRect() const {
    if (!m_engine->Book()) {
        return {};
    }
    return TreePainter::StatusLink();
}

// The repaint happens only when the pointer enters or leaves the link, not on every check.
void CTaleloomView::OnTipTimer() {
    const bool shown = StatusLinkRect().contains(m_hoverPoint);
    if (shown != m_tipShown) {
        m_tipShown = shown;
        viewport()->update();
    }
}

// ---- Text settings ----

bool CTaleloomView::IsTextCentred() const {
    // False when no book is open.
    const book::CBook* book = m_engine->Book();
    return book && IsAlignCenter(*book);
}

// The engine checks the pending saves, reformats, relays out and saves; the
// frame refreshes the commands' enabled states on the signal.
void CTaleloomView::AfterTextSetting() {
    // The current node is shown again so its text follows the new alignment or indent.
    m_outer.ShowNode(m_engine->CurrentNode());
    RefreshStatus();
    emit TextSettingsChanged();
    viewport()->update();
}

// The follow-up runs only when the engine reports that the setting was applied.
void CTaleloomView::SetAlignCenter(bool on) {
    if (m_engine->SetAlignCenter(on)) {
        AfterTextSetting();
    }
}

void CTaleloomView::SetTextIndent(bool on) {
    if (m_engine->SetTextIndent(on)) {
        AfterTextSetting();
    }
}

// Nothing opens when the engine has no menu for the key. A chosen command is passed to the engine.
void CTaleloomView::OpenContextMenu(int key, QPoint globalPos) {
    const std::optional<ContextMenu> menu = m_engine->ContextMenuFor(key);
    if (!menu) {
        return;
    }
    if (const std::optional<Command> chosen = ChooseFromContextMenu(this, *menu, globalPos)) {
        m_engine->OnCommand(*chosen);
    }
}

} // namespace editor
