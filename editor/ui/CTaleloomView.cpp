#include "editor/ui/CTaleloomView.h"

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/TextSettings.h"
#include "editor/WaitSettings.h"
#include "editor/ui/TreeText.h"
#include "shell/ui/ResourceArchive.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

namespace editor {

namespace {

constexpr int kLabelRaise = 12;
// How far beyond the view painting looks for boxes whose connectors may
// cross it.
constexpr int kNearConnector = 400;
// The frame around an open fly-out, and how far the fly-out reaches over
// its button.
constexpr int kFlyoutFrame = 2;
constexpr int kFlyoutOverlap = 8;
constexpr int kCutLimit = 57;
constexpr int kCutKeep = 55;
constexpr int kScrollBarMax = 65535;
constexpr int kLineStep = 80;
constexpr int kPageStep = 240;

QFont ViewFont(int pixelSize = 12) {
    return TreeFont(QStringLiteral("宋体"), pixelSize);
}

QRectF ToQt(const ui::Rect& r) {
    return QRectF(r.left, r.top, r.Width(), r.Height());
}

// The rounded rectangle every box and button uses: corner radii from the
// size and a roundness divisor, equalised when they differ by more than 10.
QPainterPath RoundedShape(const QRectF& r, double divisor) {
    double rx = r.width() / divisor / 2;
    double ry = r.height() / divisor / 2;
    if (std::abs(rx - ry) > 10) {
        rx = ry = std::min(rx, ry);
    }
    QPainterPath path;
    path.addRoundedRect(r, rx, ry);
    return path;
}

} // namespace

QString CTaleloomView::ShownBoxText(const std::string& text, bool whole) {
    const QString full = QString::fromStdString(text);
    if (whole) {
        return full;
    }
    const QList<uint> codePoints = full.toUcs4();
    if (codePoints.size() <= kCutLimit) {
        return full;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kCutKeep) +
           QStringLiteral("...");
}

CTaleloomView::CTaleloomView(const EditorEnvironment& environment, const MeasureRects& measures,
                             QWidget* parent)
    : QAbstractScrollArea(parent), m_outer(environment.notifications), m_store(environment.store) {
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
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(100);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnHoverTimer(); });
    m_animTimer.setInterval(5);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { AnimationStep(); });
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

void CTaleloomView::LayoutChanged() {
    if (!m_engine->Book()) {
        m_scrollX = 0;
        m_scrollY = 0;
        m_animTimer.stop();
        m_animTarget = kNoNode;
        m_animStep = kAnimSteps;
    }
    if (m_engine->Book() != m_countedBook) {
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
    m_stripes.clear();
    m_bandStripes.clear();
    m_barStripes.clear();
    m_longConnectors.clear();
    const TreeLayout& layout = m_engine->Layout();
    const std::vector<int>& keys = layout.SortedKeys();
    if (keys.empty()) {
        return;
    }
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    bool first = true;
    for (int key : keys) {
        const ui::Rect* r = layout.FindBox(key);
        if (!r) {
            continue;
        }
        if (first || r->top - kLabelRaise < top) {
            top = std::int64_t{r->top} - kLabelRaise;
        }
        if (first || r->bottom > bottom) {
            bottom = r->bottom;
        }
        first = false;
    }
    constexpr std::int64_t kMaxStripes = 1 << 20;
    m_stripeTop = top;
    m_stripe = std::max<std::int64_t>(256, (bottom - top) / kMaxStripes + 1);
    m_stripes.resize(static_cast<std::size_t>((bottom - top) / m_stripe + 1));
    // Keys are ascending, so each stripe's list stays ascending.
    for (int key : keys) {
        const ui::Rect* r = layout.FindBox(key);
        if (!r) {
            continue;
        }
        const std::int64_t from = (std::int64_t{r->top} - kLabelRaise - top) / m_stripe;
        const std::int64_t to = std::max(from, (std::int64_t{r->bottom} - 1 - top) / m_stripe);
        for (std::int64_t s = from; s <= to; ++s) {
            m_stripes[static_cast<std::size_t>(s)].push_back(key);
        }
    }
    // Connectors longer than the margin painting looks beyond the view (a
    // chapter end's line down to the next chapter's first box) are kept
    // apart, so that they are drawn wherever their ends lie.
    for (int key : keys) {
        const int parent = layout.ParentOf(key);
        const ui::Rect* child = layout.FindBox(key);
        const ui::Rect* from = parent >= 0 ? layout.FindBox(parent) : nullptr;
        if (child && from &&
            std::abs(std::int64_t{child->top} - kLabelRaise - from->bottom) > kNearConnector) {
            m_longConnectors.push_back(key);
        }
    }
    // Bands beyond the boxes' range land in the first or last stripe.
    m_bandStripes.resize(m_stripes.size());
    for (const auto& [chapter, band] : layout.ChapterBands()) {
        const auto [from, to] =
            StripeSpan(std::int64_t{band.top} - 42, std::int64_t{band.bottom} - 42);
        for (std::size_t s = from; s <= to; ++s) {
            m_bandStripes[s].push_back(chapter);
        }
    }
}

std::pair<std::size_t, std::size_t> CTaleloomView::StripeSpan(std::int64_t top,
                                                              std::int64_t bottom) const {
    const std::int64_t last = static_cast<std::int64_t>(m_stripes.size()) - 1;
    const std::int64_t from =
        std::clamp<std::int64_t>(top < m_stripeTop ? 0 : (top - m_stripeTop) / m_stripe, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(
        bottom - 1 < m_stripeTop ? 0 : (bottom - 1 - m_stripeTop) / m_stripe, from, last);
    return {static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
}

void CTaleloomView::IndexBars() {
    m_barStripes.assign(m_stripes.size(), {});
    if (m_stripes.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_bars.size(); i += 3) {
        const ui::Rect* box = m_engine->Layout().FindBox(m_bars[i].node);
        if (box) {
            const std::size_t s = StripeSpan(box->bottom, std::int64_t{box->bottom} + 1).first;
            m_barStripes[s].push_back(i);
        }
    }
}

std::vector<std::size_t> CTaleloomView::BarsInRange(int top, int bottom) const {
    std::vector<std::size_t> bars;
    if (m_barStripes.empty() || bottom <= top) {
        return bars;
    }
    const auto [from, to] = StripeSpan(top, bottom);
    for (std::size_t s = from; s <= to; ++s) {
        for (std::size_t i : m_barStripes[s]) {
            const ui::Rect* box = m_engine->Layout().FindBox(m_bars[i].node);
            if (box && box->bottom >= top && box->bottom < bottom) {
                bars.push_back(i);
            }
        }
    }
    std::sort(bars.begin(), bars.end());
    return bars;
}

std::vector<int> CTaleloomView::KeysInRange(int top, int bottom) const {
    std::vector<int> keys;
    if (m_stripes.empty() || bottom <= top) {
        return keys;
    }
    const std::int64_t last = static_cast<std::int64_t>(m_stripes.size()) - 1;
    const std::int64_t first = std::int64_t{top} - m_stripeTop;
    const std::int64_t final = std::int64_t{bottom} - 1 - m_stripeTop;
    if (final < 0 || first >= (last + 1) * m_stripe) {
        return keys;
    }
    const std::int64_t from = std::clamp<std::int64_t>(first < 0 ? 0 : first / m_stripe, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(final / m_stripe, 0, last);
    for (std::int64_t s = from; s <= to; ++s) {
        const auto& stripe = m_stripes[static_cast<std::size_t>(s)];
        keys.insert(keys.end(), stripe.begin(), stripe.end());
    }
    if (from != to) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    return keys;
}

int CTaleloomView::HitTestNode(QPoint p) const {
    const int x = p.x() - m_scrollX;
    const int y = p.y() - m_scrollY;
    const TreeLayout& layout = m_engine->Layout();
    for (int key : KeysInRange(y, y + 1)) {
        const ui::Rect* r = layout.FindBox(key);
        if (r && x >= r->left && x < r->right && y >= r->top && y < r->bottom) {
            return key;
        }
    }
    return kNoNode;
}

QRect CTaleloomView::NodeRectInViewport(int key) const {
    const ui::Rect* r = m_engine->Layout().FindBox(key);
    if (!r) {
        return {};
    }
    return QRect(r->left + m_scrollX, r->top - kLabelRaise + m_scrollY, r->Width(),
                 r->Height() + kLabelRaise);
}

int CTaleloomView::ChapterOfKey(int key) const {
    const book::CBook* book = m_engine->Book();
    if (!book || key == kNoNode) {
        return -1;
    }
    const book::BookItem* item = book->FindItem(IsProxyKey(key) ? JumperOf(key) : key);
    return item ? item->Chapter() : -1;
}

// ---- Painting ----

void CTaleloomView::PageBy(QScrollBar& bar, int action) {
    // Called before the bar takes the position its action computed.
    if (action == QAbstractSlider::SliderPageStepAdd) {
        bar.setSliderPosition(std::min(bar.maximum(), bar.value() + kPageStep));
    } else if (action == QAbstractSlider::SliderPageStepSub) {
        bar.setSliderPosition(std::max(bar.minimum(), bar.value() - kPageStep));
    }
}

void CTaleloomView::SetIdleMessage(const QString& message) {
    m_idleMessage = message;
    viewport()->update();
}

QString CTaleloomView::TitleText() const {
    if (const std::optional<BookListEntry> entry = m_engine->Entry();
        entry && !entry->name.empty()) {
        return QString::fromStdString(entry->name);
    }
    const book::CBook* book = m_engine->Book();
    return book ? QString::fromStdString(book->GetName()) : QString();
}

QString CTaleloomView::BoxTextOf(int key) const {
    const book::CBook* book = m_engine->Book();
    const bool proxy = IsProxyKey(key);
    const book::BookItem* item = book ? book->FindItem(proxy ? JumperOf(key) : key) : nullptr;
    if (!item) {
        return {};
    }
    if (!proxy && item->Action() == book::kActionContinue) {
        return QStringLiteral("第%1章结束！").arg(item->Chapter() + 1);
    }
    const book::BookItem* shown = proxy && item->Jump() ? item->Jump() : item;
    return ShownBoxText(shown->Context(), key == m_engine->HoverNode());
}

QRectF CTaleloomView::BodyRect(int key) const {
    const ui::Rect* r = m_engine->Layout().FindBox(key);
    if (!r) {
        return {};
    }
    QRectF body = ToQt(*r);
    // The hover node grows down to show its whole text.
    if (key == m_engine->HoverNode()) {
        const TreeText text(BoxTextOf(key), r->Width());
        if (r->Height() < text.Height() + 15) {
            body.setBottom(r->top + text.Height() + 30);
        }
    }
    return body;
}

int CTaleloomView::BarShift(int node) const {
    if (node == kNoNode || node != m_engine->HoverNode()) {
        return 0;
    }
    const ui::Rect* r = m_engine->Layout().FindBox(node);
    return r ? int(BodyRect(node).bottom()) - r->bottom : 0;
}

void CTaleloomView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    p.fillRect(client, palette().color(QPalette::Button));
    const book::CBook* book = m_engine->Book();
    if (!book) {
        if (!m_idleMessage.isEmpty()) {
            p.setRenderHint(QPainter::TextAntialiasing, true);
            QFont font = ViewFont(16);
            p.setFont(font);
            p.setPen(QColor::fromRgba(0xFF424242));
            p.drawText(client.adjusted(40, 40, -40, -40), Qt::AlignCenter | Qt::TextWordWrap,
                       m_idleMessage);
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = ViewFont();
    p.setFont(font);
    const TreeLayout& layout = m_engine->Layout();
    // The visible part of the tree in layout coordinates.
    const int viewTop = -m_scrollY;
    const int viewBottom = client.height() - m_scrollY;
    const int viewLeft = -m_scrollX;
    const int viewRight = client.width() - m_scrollX;
    const QRectF view(viewLeft, viewTop, client.width(), client.height());
    p.translate(m_scrollX, m_scrollY);

    // Chapter bands span the client width whatever the horizontal scroll.
    p.setPen(Qt::NoPen);
    std::vector<int> chapters;
    if (!m_bandStripes.empty()) {
        const auto [from, to] = StripeSpan(viewTop, std::int64_t{viewBottom} + 1);
        for (std::size_t s = from; s <= to; ++s) {
            chapters.insert(chapters.end(), m_bandStripes[s].begin(), m_bandStripes[s].end());
        }
        std::sort(chapters.begin(), chapters.end());
        chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    }
    for (int chapter : chapters) {
        const ui::Rect& band = layout.ChapterBands().at(chapter);
        const int top = band.top - 42;
        const int bottom = band.bottom - 42;
        if (bottom < viewTop || top > viewBottom) {
            continue;
        }
        const QRectF r(viewLeft - 100, top, client.width() + 200, bottom - top);
        p.setBrush(QColor::fromRgba(chapter % 2 != 0 ? 0xFFEBEBEB : 0xFFF2F2F2));
        p.drawPath(RoundedShape(r, 100));
    }

    // Title box with the book's name (from its book-list entry when there
    // is one: the list is where the author renames a book).
    const ui::Rect& title = layout.TitleBox();
    if (title.bottom >= viewTop && title.top <= viewBottom) {
        const QRectF r = ToQt(title);
        p.setBrush(QColor::fromRgba(0xFFFAFABE));
        p.setPen(QPen(Qt::black, 1));
        const double radius = std::min({50.0, r.width() / 2, r.height() / 2});
        p.drawRoundedRect(r, radius, radius);
        p.setPen(QColor::fromRgba(0xFF0000FF));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, TitleText());
    }

    const bool longForm = m_engine->LongForm() != 0;
    const bool centred = IsAlignCenter(*book);
    const int hover = m_engine->HoverNode();
    // Boxes near the view; connectors into it from farther boxes come from
    // the index of long connectors.
    const std::vector<int> keys =
        KeysInRange(viewTop - kNearConnector, viewBottom + kNearConnector);

    auto drawBox = [&](int key) {
        const ui::Rect* r = layout.FindBox(key);
        if (!r) {
            return;
        }
        // Boxes out of view cost nothing more (the hover box may grow into
        // it, so it is measured first).
        if (key != hover &&
            (std::int64_t{r->bottom} < viewTop || std::int64_t{r->top} - kLabelRaise > viewBottom ||
             r->right < viewLeft || r->left > viewRight)) {
            return;
        }
        const bool proxy = IsProxyKey(key);
        const book::BookItem* item = book->FindItem(proxy ? JumperOf(key) : key);
        if (!item) {
            return;
        }
        const book::BookItem* shown = proxy ? item->Jump() : item;
        if (!shown) {
            shown = item;
        }
        const QRectF body = key == hover ? BodyRect(key) : ToQt(*r);
        QRectF drawn = body;
        drawn.setTop(body.top() - kLabelRaise);
        if (drawn.bottom() < viewTop || drawn.top() > viewBottom || drawn.right() < viewLeft ||
            drawn.left() > viewRight) {
            return;
        }
        const int type = item->Type();
        const int action = item->Action();
        const bool chapterEnd = !proxy && action == book::kActionContinue;
        QRgb fill = 0xFFFAFABE;
        if (key == AnimationTarget()) {
            fill = 0xFFFF0000;
        } else if (!proxy && IsStoryWait(item->Extend())) {
            fill = 0xFF37CAE9;
        } else if (proxy) {
            fill = 0xFFFFAA5F;
        } else if (action == book::kActionContinue) {
            fill = 0xFF5EEEB3;
        } else if (action == book::kActionBranchEnd) {
            fill = 0xFFFF96F0;
        } else if (type == book::kItemOption) {
            fill = 0xFF4D76A0;
        }
        const bool round =
            !proxy && (type == book::kItemOption || action == book::kActionBranchEnd ||
                       action == book::kActionContinue);
        p.setBrush(QColor::fromRgba(fill));
        p.setPen(QPen(Qt::black, 1));
        p.drawPath(RoundedShape(drawn, round ? 1.2 : 10));

        const bool white = !proxy && type == book::kItemOption && action != book::kActionContinue;
        const int ch = shown->Chapter() + 1;
        const int sn = shown->Index() + 1;
        QString label;
        if (proxy) {
            label = longForm ? QStringLiteral("跳转到第%1章第%2句").arg(ch).arg(sn)
                             : QStringLiteral("跳转到第%1句").arg(sn);
        } else {
            label = longForm ? QStringLiteral("第%1章第%2句 ").arg(ch).arg(sn)
                             : QStringLiteral("第%1句 ").arg(sn);
        }
        p.setPen(white ? Qt::white : Qt::black);
        const QRectF labelRect(r->left, r->top - r->Height() / 2.0, r->Width(), r->Height());
        p.drawText(labelRect, Qt::AlignCenter, label);

        const bool centredText = centred || proxy || type == book::kItemOption ||
                                 action == book::kActionBranchEnd || chapterEnd;
        p.setPen(white && !chapterEnd ? Qt::white : Qt::black);
        const QRectF textRect = centredText ? body : body.adjusted(2, 0, -2, 0);
        // Measured and drawn with one font and one line spacing, so the text
        // fits the box the layout made; what still does not fit is cut at
        // the box, as the label above it must stay readable.
        const TreeText text(BoxTextOf(key), textRect.width());
        p.save();
        p.setClipRect(body);
        text.Draw(p, textRect, centredText ? Qt::AlignHCenter : Qt::AlignLeft);
        p.restore();
    };

    for (int key : keys) {
        if (key != hover) {
            drawBox(key);
        }
    }

    // Connectors from each child's top centre to its parent's bottom centre
    // (the hover node's grown bottom), for every one whose line crosses the
    // view: those of boxes near it, and the long ones wherever their ends.
    p.setPen(QPen(Qt::black, 1));
    const QRectF hoverBody = hover != kNoNode ? BodyRect(hover) : QRectF();
    auto connector = [&](int key) {
        const int parent = layout.ParentOf(key);
        const ui::Rect* child = layout.FindBox(key);
        const ui::Rect* from = parent >= 0 ? layout.FindBox(parent) : nullptr;
        if (!child || !from) {
            return;
        }
        const QRectF pr = parent == hover ? hoverBody : ToQt(*from);
        const QPointF a(child->left + child->Width() / 2.0, child->top - kLabelRaise);
        const QPointF b(pr.center().x(), pr.bottom());
        if (QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(view)) {
            p.drawLine(a, b);
        }
    };
    for (int key : keys) {
        connector(key);
    }
    for (int key : m_longConnectors) {
        connector(key);
    }
    const book::BookItem* firstItem = book->FindItem(book->GetFirstIndex());
    if (firstItem) {
        if (const ui::Rect* first = layout.FindBox(firstItem->Index())) {
            p.drawLine(QPointF(title.left + title.Width() / 2.0, title.bottom),
                       QPointF(first->left + first->Width() / 2.0, first->top - kLabelRaise));
        }
    }
    const BarButton* openButton = DrawBars(p, viewTop, viewBottom, BarShift(hover), hover);
    if (hover != kNoNode && layout.FindBox(hover)) {
        drawBox(hover);
    }
    // Last: a fly-out that opened upwards lies over its own node's box.
    DrawFlyout(p, openButton);
    p.resetTransform();
    DrawOverlays(p);
}

// ---- Quick-add bars ----

void CTaleloomView::RebuildQuickAddBars() {
    m_bars.clear();
    m_barStripes.clear();
    m_openBar = -1;
    // Loaded here rather than once for good: the archive may open after the
    // view is made.
    if (m_barImage.isNull()) {
        m_barImage = shell::ResourceArchive::Image("images/toolbar/xuxiankuang.png");
    }
    const book::CBook* book = m_engine->Book();
    if (!book) {
        return;
    }
    const std::optional<BookListEntry> entry = m_engine->Entry();
    const bool longForm = entry && entry->type == 1;
    for (const auto& [index, kind] : m_engine->OpenEnds().Entries()) {
        const ui::Rect* r = m_engine->Layout().FindBox(index);
        const book::BookItem* item = book->FindItem(index);
        if (!r || !item) {
            continue;
        }
        const int left = r->left + int((r->Width() - 140) * 0.5);
        const int top = r->bottom + 10;
        auto button = [&](int x, const char* caption, std::optional<Command> command) {
            BarButton b;
            b.node = index;
            b.command = command;
            b.rect = QRect(left + x, top + (40 - 25) / 2, 40, 25);
            b.caption = QString::fromUtf8(caption);
            return b;
        };
        auto flyout = [&](BarButton& b, std::vector<std::pair<const char*, Command>> entries) {
            int y = b.rect.bottom() + 1 - 8;
            for (const auto& [caption, command] : entries) {
                BarButton e;
                e.node = index;
                e.command = command;
                e.rect = QRect(b.rect.right() + 1 - 10, y, 60, 30);
                e.caption = QString::fromUtf8(caption);
                b.entries.push_back(e);
                y += 30;
            }
        };
        BarButton other = kind == kBarOption ? button(5, "跳转", Command::AddJump)
                                             : button(5, "其他", std::nullopt);
        BarButton text = button(50, "文字", Command::AddText);
        BarButton branch = button(95, "分支", std::nullopt);
        if (kind == kBarChapterStart) {
            other.disabled = true;
            branch.disabled = true;
        } else {
            if (kind != kBarOption) {
                other.disabled = IsStoryWait(item->Extend());
                std::vector<std::pair<const char*, Command>> entries = {{"跳转", Command::AddJump}};
                if (longForm) {
                    entries.push_back({"章节结束", Command::AddChapterEnd});
                }
                entries.push_back({"支线结束", Command::AddBranchEnd});
                entries.push_back({"剧情等待", Command::AddStoryWait});
                flyout(other, entries);
            }
            flyout(branch, {{"1个选项", Command::AddBranch1},
                            {"2个选项", Command::AddBranch2},
                            {"3个选项", Command::AddBranch3},
                            {"4个选项", Command::AddBranch4}});
        }
        m_bars.push_back(std::move(other));
        m_bars.push_back(std::move(text));
        m_bars.push_back(std::move(branch));
    }
    IndexBars();
}

namespace {

void DrawBarButton(QPainter& p, const QString& caption, bool grey, bool disabled, const QRect& r,
                   bool hasFlyout) {
    p.setPen(QPen(QColor::fromRgba(0xFFCDCDCD), 1));
    p.setBrush(QColor::fromRgba(grey ? 0xFFE3E3E3 : 0xFFFFFFFF));
    p.drawPath(RoundedShape(QRectF(r), hasFlyout ? 5 : 100));
    p.setPen(QColor::fromRgba(disabled ? 0xFFF4F4F4 : 0xFF424242));
    p.drawText(QRectF(r), Qt::AlignCenter, caption);
}

} // namespace

const CTaleloomView::BarButton* CTaleloomView::DrawBars(QPainter& p, int viewTop, int viewBottom,
                                                        int barShift, int hoverNode) {
    const QImage& background = m_barImage;
    auto drawButton = [&](const BarButton& b, const QRect& r, bool hasFlyout) {
        DrawBarButton(p, b.caption, b.disabled || b.pressed || b.open, b.disabled, r, hasFlyout);
    };
    const BarButton* openButton = nullptr;
    // Bars whose open end's box ends a little above the view may still
    // reach into it with an open fly-out; the hover node's bar may have
    // moved down with its expanded box.
    std::vector<std::size_t> bars = BarsInRange(viewTop - 260, viewBottom + 1);
    if (m_openBar >= 0) {
        bars.push_back(static_cast<std::size_t>(m_openBar) / 3 * 3);
    }
    if (const ui::Rect* hovered = barShift != 0 ? m_engine->Layout().FindBox(hoverNode) : nullptr) {
        const std::vector<std::size_t> moved = BarsInRange(hovered->bottom, hovered->bottom + 1);
        bars.insert(bars.end(), moved.begin(), moved.end());
    }
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
    for (std::size_t i : bars) {
        const int shift = m_bars[i].node == hoverNode ? barShift : 0;
        const QRect first = m_bars[i].rect.translated(0, shift);
        if (first.bottom() + 200 < viewTop || first.top() - 30 > viewBottom) {
            continue;
        }
        if (!background.isNull()) {
            const ui::Rect* box = m_engine->Layout().FindBox(m_bars[i].node);
            if (box) {
                p.drawImage(QRectF(first.left() - 5, box->bottom + shift, 140, 45), background);
            }
        }
        for (std::size_t k = i; k < i + 3 && k < m_bars.size(); ++k) {
            const BarButton& b = m_bars[k];
            drawButton(b, b.rect.translated(0, shift), !b.command.has_value());
            if (b.open) {
                openButton = &b;
            }
        }
    }
    return openButton;
}

void CTaleloomView::DrawFlyout(QPainter& p, const BarButton* openButton) {
    // An open fly-out lies over everything else, in a frame, inside the view.
    if (openButton && !openButton->entries.empty()) {
        const QPoint move = FlyoutOffset(*openButton) - QPoint(m_scrollX, m_scrollY);
        QRect frame;
        for (const BarButton& e : openButton->entries) {
            frame = frame.united(e.rect.translated(move));
        }
        p.setPen(QPen(QColor::fromRgba(0xFFCDCDCD), 1));
        p.setBrush(Qt::white);
        p.drawRect(frame.adjusted(-kFlyoutFrame, -kFlyoutFrame, kFlyoutFrame, kFlyoutFrame));
        for (const BarButton& e : openButton->entries) {
            DrawBarButton(p, e.caption, e.disabled || e.pressed || e.open, e.disabled,
                          e.rect.translated(move), false);
        }
    }
}

QPoint CTaleloomView::FlyoutOffset(const BarButton& button) const {
    if (button.entries.empty()) {
        return {};
    }
    const int shift = BarShift(button.node);
    QRect entries;
    for (const BarButton& e : button.entries) {
        entries = entries.united(e.rect);
    }
    const QRect client = viewport()->rect();
    // In viewport coordinates, with the frame drawn around the entries.
    QRect frame = ToViewport(entries.translated(0, shift))
                      .adjusted(-kFlyoutFrame, -kFlyoutFrame, kFlyoutFrame, kFlyoutFrame);
    const QRect owner = ToViewport(button.rect.translated(0, shift));
    int dy = 0;
    if (frame.bottom() > client.bottom()) {
        // No room below: open upwards, overlapping the button as much as
        // the downward fly-out does, then keep it in the view.
        dy = (owner.top() + kFlyoutOverlap) - (frame.bottom() - kFlyoutFrame);
        if (frame.bottom() + dy > client.bottom()) {
            dy = client.bottom() - frame.bottom();
        }
        if (frame.top() + dy < client.top()) {
            dy = client.top() - frame.top();
        }
    }
    int dx = 0;
    if (frame.right() > client.right()) {
        dx = std::max(client.right() - frame.right(), client.left() - frame.left());
    } else if (frame.left() < client.left()) {
        dx = client.left() - frame.left();
    }
    return {m_scrollX + dx, m_scrollY + shift + dy};
}

QRect CTaleloomView::DrawnButtonRect(const BarButton& button) const {
    // A fly-out entry belongs to the open button (the only one drawn).
    if (m_openBar >= 0) {
        const BarButton& open = m_bars[static_cast<std::size_t>(m_openBar)];
        if (!open.entries.empty() && &button >= open.entries.data() &&
            &button < open.entries.data() + open.entries.size()) {
            return button.rect.translated(FlyoutOffset(open));
        }
    }
    return ToViewport(button.rect.translated(0, BarShift(button.node)));
}

CTaleloomView::BarButton* CTaleloomView::HitTestBar(QPoint viewportPoint) {
    // An open fly-out first: it lies on top.
    if (m_openBar >= 0) {
        BarButton& open = m_bars[static_cast<std::size_t>(m_openBar)];
        for (BarButton& e : open.entries) {
            if (DrawnButtonRect(e).contains(viewportPoint)) {
                return &e;
            }
        }
    }
    // The hover node is drawn over the bars, grown to its whole text: what
    // it covers cannot be clicked through.
    const int hover = m_engine->HoverNode();
    if (hover != kNoNode) {
        QRectF covered = BodyRect(hover);
        covered.setTop(covered.top() - kLabelRaise);
        if (covered.translated(m_scrollX, m_scrollY).contains(viewportPoint)) {
            return nullptr;
        }
    }
    const QPoint at = viewportPoint - QPoint(m_scrollX, m_scrollY);
    // A button lies 17 to 42 px below its open end's box, or as much lower
    // as the hover node has grown.
    std::vector<std::size_t> bars = BarsInRange(at.y() - 45, at.y() - 10);
    if (const int shift = BarShift(hover); shift != 0) {
        const std::vector<std::size_t> moved =
            BarsInRange(at.y() - 45 - shift, at.y() - 10 - shift);
        bars.insert(bars.end(), moved.begin(), moved.end());
    }
    for (std::size_t i : bars) {
        for (std::size_t k = i; k < i + 3 && k < m_bars.size(); ++k) {
            if (DrawnButtonRect(m_bars[k]).contains(viewportPoint)) {
                return &m_bars[k];
            }
        }
    }
    return nullptr;
}

void CTaleloomView::ClickBar(BarButton& button) {
    if (button.disabled) {
        return;
    }
    if (!button.command) {
        const bool open = !button.open;
        if (m_openBar >= 0) {
            m_bars[static_cast<std::size_t>(m_openBar)].open = false;
        }
        button.open = open;
        m_openBar = open ? &button - m_bars.data() : -1;
        viewport()->update();
        return;
    }
    const Command command = *button.command;
    const int node = button.node;
    if (m_openBar >= 0) {
        m_bars[static_cast<std::size_t>(m_openBar)].open = false;
        m_openBar = -1;
    }
    for (BarButton& b : m_bars) {
        b.pressed = false;
    }
    m_engine->SetCurrentNode(node);
    // The command rebuilds the bars; `button` is gone after this.
    m_engine->OnCommand(command, CommandSource::QuickAddBar);
    viewport()->update();
}

// ---- Scrolling ----

void CTaleloomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect r = viewport()->rect();
    // The layout widens its extent to the client rectangle and centres the
    // title in it, so a new width is a new layout.
    m_engine->SetClientRect({0, 0, r.width(), r.height()});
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

int CTaleloomView::VerticalExtent() const {
    const auto& bands = m_engine->Layout().ChapterBands();
    return bands.empty() ? 0 : bands.rbegin()->second.bottom;
}

int CTaleloomView::HorizontalExtent() const {
    const TreeLayout& layout = m_engine->Layout();
    return (layout.ExtentRight() - layout.ExtentLeft()) - viewport()->width();
}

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
    h->setValue(int(std::abs(std::int64_t{layout.ExtentLeft()} + m_scrollX) * m_scaleX));
    v->setValue(int(-std::int64_t{m_scrollY} * m_scaleY));
    m_settingBars = false;
}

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
    m_scrollY += (event->angleDelta().y() / 120) * 50;
    Clamp();
    viewport()->update();
    event->accept();
}

// ---- Animated scrolls ----

void CTaleloomView::StartAnimation(double stepX, double stepY, int target) {
    m_stepX = stepX;
    m_stepY = stepY;
    m_animTarget = target;
    m_animStep = 0;
    m_animTimer.start();
    viewport()->update();
}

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
    if (event->button() != Qt::LeftButton || m_panning) {
        return;
    }
    m_panning = true;
    m_lastPan = event->position().toPoint();
    const int key = HitTestNode(m_lastPan);
    if (key != kNoNode) {
        m_outer.ShowNode(key);
        m_outer.SelectChapter(ChapterOfKey(key));
    } else if (BarButton* button = HitTestBar(m_lastPan)) {
        button->pressed = true;
        viewport()->update();
    }
}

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
    if (!m_hoverTimer.isActive() && !HitTestBar(pos)) {
        m_hoverTimer.start();
        m_tipTimer.start();
    }
}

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

void CTaleloomView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (StatusLinkRect().contains(pos)) {
            m_panning = false;
            emit ModifyListRequested();
            return;
        }
        m_panning = false;
        for (BarButton& b : m_bars) {
            b.pressed = false;
        }
        if (BarButton* button = HitTestBar(pos)) {
            ClickBar(*button);
        } else {
            viewport()->update();
        }
        return;
    }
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
    const book::CBook* book = m_engine->Book();
    m_countedBook = book;
    m_statusTime.clear();
    if (!book) {
        m_stats = {};
        return;
    }
    m_stats.Compute(*book);
    std::optional<std::int64_t> when =
        m_store.NewestConfirmedSave(m_engine->Account(), book->GetId());
    if (!when) {
        if (const std::optional<BookListEntry> entry = m_engine->Entry()) {
            when = entry->modified;
        }
    }
    if (when && *when > 0) {
        m_statusTime =
            QDateTime::fromSecsSinceEpoch(*when).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    viewport()->update();
}

QString CTaleloomView::StatisticsText() const {
    const publishing::ChapterStats& t = m_stats.Totals();
    return QStringLiteral("文字数:%1  分支数:%2  选项数:%3  结局数:%4  剧情等待:%5  ")
        .arg(t.characters)
        .arg(t.branches)
        .arg(t.options)
        .arg(t.storyLineEnds)
        .arg(t.storyWaits);
}

QString CTaleloomView::StatusStateText() const {
    const BookListEntry entry = m_engine->Entry().value_or(BookListEntry{});
    return QString::fromStdString(
        BookStateText(entry.reviewState, entry.published, entry.onlineState));
}

namespace {
constexpr int kStatusTop = 20;
constexpr int kStatusWidth = 215;
constexpr int kStatusHeight = 60;
} // namespace

QRect CTaleloomView::StatusLinkRect() const {
    if (!m_engine->Book()) {
        return {};
    }
    return QRect(4, kStatusTop + kStatusHeight - 22, 130, 20);
}

void CTaleloomView::OnTipTimer() {
    const bool shown = StatusLinkRect().contains(m_hoverPoint);
    if (shown != m_tipShown) {
        m_tipShown = shown;
        viewport()->update();
    }
}

void CTaleloomView::DrawOverlays(QPainter& p) {
    if (!m_engine->Book()) {
        return;
    }
    const QRect client = viewport()->rect();
    const QColor shade = QColor::fromRgba(0x96000000);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setFont(ViewFont());

    // Statistics strip across the top.
    p.fillRect(QRect(0, 0, client.width(), 15), shade);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 0, client.width() - 2, 15), Qt::AlignLeft | Qt::AlignVCenter,
               StatisticsText());

    // Status box at the left edge: state, last confirmed save, the link.
    const QRect box(0, kStatusTop, kStatusWidth, kStatusHeight);
    p.fillRect(box, shade);
    p.drawText(QRect(4, kStatusTop + 2, kStatusWidth - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("作品状态:") + StatusStateText());
    p.drawText(QRect(4, kStatusTop + 19, kStatusWidth - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("最后修改时间:") + m_statusTime);
    const QRect link = StatusLinkRect();
    if (m_modifyIcon.isNull()) {
        m_modifyIcon = shell::ResourceArchive::Image("images/modifydetail.png");
    }
    if (!m_modifyIcon.isNull()) {
        p.drawImage(QRect(link.left(), link.top() + 2, 15, 15), m_modifyIcon);
    }
    p.setFont(ViewFont(16));
    p.drawText(link.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("查看修改内容"));
    p.setFont(ViewFont());

    if (m_tipShown) {
        const QString tip =
            QStringLiteral("作品发布以后修改线上作品，提交前可以在这里确认本次修改内容。");
        const QRect text = QFontMetrics(ViewFont())
                               .boundingRect(QRect(0, 0, 260, 200), Qt::TextWordWrap, tip)
                               .translated(link.left() + 10, link.bottom() + 10);
        const QRect frame = text.adjusted(-8, -6, 8, 6);
        if (m_tipImage.isNull()) {
            m_tipImage = shell::ResourceArchive::Image("images/modifydetailtip_bg.png");
        }
        if (!m_tipImage.isNull()) {
            p.drawImage(frame, m_tipImage);
        } else {
            p.setPen(QColor::fromRgba(0xFFCDCDCD));
            p.setBrush(QColor::fromRgba(0xFFFFFFF0));
            p.drawRect(frame);
        }
        p.setPen(QColor::fromRgba(0xFF424242));
        p.drawText(text, Qt::TextWordWrap, tip);
    }
}

// ---- Text settings ----

bool CTaleloomView::IsTextCentred() const {
    const book::CBook* book = m_engine->Book();
    return book && IsAlignCenter(*book);
}

// The engine checks the pending saves, reformats, relays out and saves; the
// frame refreshes the commands' enabled states on the signal.
void CTaleloomView::AfterTextSetting() {
    m_outer.ShowNode(m_engine->CurrentNode());
    RefreshStatus();
    emit TextSettingsChanged();
    viewport()->update();
}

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

void CTaleloomView::OpenContextMenu(int key, QPoint globalPos) {
    const std::optional<ContextMenu> menu = m_engine->ContextMenuFor(key);
    if (!menu) {
        return;
    }
    QMenu popup(this);
    // The chosen command is taken from the action's own signal: an entry of
    // a submenu does not always come back from the top menu's exec.
    std::optional<Command> chosen;
    std::function<void(QMenu&, const std::vector<MenuEntry>&)> fill =
        [&](QMenu& target, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& entry : entries) {
                const QString label = QString::fromStdString(entry.label);
                if (!entry.children.empty()) {
                    fill(*target.addMenu(label), entry.children);
                } else if (entry.label.empty() && !entry.command) {
                    target.addSeparator();
                } else {
                    QAction* action = target.addAction(label);
                    if (entry.command) {
                        const Command command = *entry.command;
                        connect(action, &QAction::triggered, &popup, [&chosen, command, &popup] {
                            chosen = command;
                            popup.close();
                        });
                    } else {
                        action->setEnabled(false);
                    }
                }
            }
        };
    fill(popup, menu->entries);
    popup.exec(globalPos);
    if (chosen) {
        m_engine->OnCommand(*chosen);
    }
}

} // namespace editor
