/*
 * Paints the story tree view into a QPainter from the view's engine, layout, visible-box index and
 * quick-add bars. A constructor copies the view's bar viewport and turns its scroll into the
 * visible layout span m_top..m_bottom, m_left..m_right; the picture constructor replaces that with
 * a given scroll and size and sets m_picture. Paint translates the painter by the scroll so that
 * later drawing is in layout coordinates, draws bands, title, boxes other than the hover one,
 * connectors, bars, then the hover box and an open fly-out, and resets the transform for the
 * overlays, which use viewport pixels. The static helpers give box text and geometry in a form
 * other code can also use.
 */
#include "editor/ui/TreePainter.h"

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/VisibleBoxIndex.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/TreeText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Texts longer than kCutLimit code points are cut to kCutKeep plus "...": a 60-character text
// shows 55 characters and the ellipsis, a 57-character text stays whole.
constexpr int kCutLimit = 57;
constexpr int kCutKeep = 55;
// Status box geometry in viewport pixels; the box spans y 20 to 80 and StatusLink sits 22 above
// its bottom, at y 58 to 78.
constexpr int kStatusTop = 20;
constexpr int kStatusWidth = 215;
constexpr int kStatusHeight = 60;

// Every view text uses one family, at 12 pixels unless another size is given.
QFont ViewFont(int pixelSize = 12) {
    return TreeFont(QStringLiteral("宋体"), pixelSize);
}

QRectF ToQt(const ui::Rect& r) {
    return QRectF(r.left, r.top, r.Width(), r.Height());
}

QRect ToQRect(const ui::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The rounded rectangle every box and button uses: corner radii from the
// size and a roundness divisor, equalised when they differ by more than 10.
QPainterPath RoundedShape(const QRectF& r, double divisor) {
    // For a 200x40 rectangle with divisor 10, rx is 10 and ry is 2, within 10 of each other, so
    // kept; with divisor 1.2, rx is about 83.3 and ry about 16.7, so both become 16.7.
    double rx = r.width() / divisor / 2;
    double ry = r.height() / divisor / 2;
    if (std::abs(rx - ry) > 10) {
        rx = ry = std::min(rx, ry);
    }
    QPainterPath path;
    path.addRoundedRect(r, rx, ry);
    return path;
}

void DrawBarButton(QPainter& p, const QuickAddButton& b, const QRect& r, bool hasFlyout) {
    // Pressed, open and disabled buttons share the grey fill; only a disabled one also gets the
    // pale caption.
    const bool grey = b.disabled || b.pressed || b.open;
    p.setPen(QPen(QColor::fromRgba(0xFFCDCDCD), 1));
    p.setBrush(QColor::fromRgba(grey ? 0xFFE3E3E3 : 0xFFFFFFFF));
    // A button without a command gets divisor 5 and so large radii; the others get 100, nearly
    // square corners.
    p.drawPath(RoundedShape(QRectF(r), hasFlyout ? 5 : 100));
    p.setPen(QColor::fromRgba(b.disabled ? 0xFFF4F4F4 : 0xFF424242));
    p.drawText(QRectF(r), Qt::AlignCenter, QString::fromStdString(b.caption));
}

} // namespace

TreePainter::TreePainter(QPainter& painter, const CTaleloomView& view, const TreeImages& images)
    : m_p(painter), m_view(view), m_images(images), m_viewport(view.BarView()) {
    // Without a book m_style keeps its default; Paint then returns before any box is styled.
    if (const book::CBook* book = view.Engine().Book()) {
        m_style = {view.Engine().LongForm() != 0, IsAlignCenter(*book), view.AnimationTarget()};
    }
    // Paint translates by the scroll, so the visible layout span is the negated scroll plus the
    // viewport size: scroll.y of -300 and height 500 give m_top 300 and m_bottom 800.
    m_top = -m_viewport.scroll.y;
    m_bottom = m_viewport.height - m_viewport.scroll.y;
    m_left = -m_viewport.scroll.x;
    m_right = m_viewport.width - m_viewport.scroll.x;
}

TreePainter::TreePainter(QPainter& painter, const CTaleloomView& view, const TreeImages& images,
                         QPoint scroll, QSize size)
    : TreePainter(painter, view, images) {
    // m_picture makes Paint fill a rectangle of `size` instead of the widget's viewport and stop
    // before bars, fly-outs and overlays.
    m_picture = true;
    m_viewport.scroll = {scroll.x(), scroll.y()};
    m_viewport.width = size.width();
    m_viewport.height = size.height();
    m_top = -scroll.y();
    m_bottom = size.height() - scroll.y();
    m_left = -scroll.x();
    m_right = size.width() - scroll.x();
}

QRect TreePainter::StatusLink() {
    return QRect(4, kStatusTop + kStatusHeight - 22, 130, 20);
}

QString TreePainter::ShownBoxText(const std::string& text, bool whole) {
    const QString full = QString::fromStdString(text);
    if (whole) {
        return full;
    }
    // Counting code points, not UTF-16 units, keeps a character outside the basic plane from being
    // split or counted twice.
    const QList<uint> codePoints = full.toUcs4();
    if (codePoints.size() <= kCutLimit) {
        return full;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kCutKeep) +
           QStringLiteral("...");
}

QString TreePainter::BoxText(const EditorEngine& engine, int key) {
    const book::CBook* book = engine.Book();
    // A proxy key's item is found through JumperOf, and its text comes from that item's jump
    // target when it has one.
    const bool proxy = IsProxyKey(key);
    const book::BookItem* item = book ? book->FindItem(proxy ? JumperOf(key) : key) : nullptr;
    if (!item) {
        return {};
    }
    // The number shown is Chapter() + 1, so chapter 0 appears as 1.
    if (!proxy && item->Action() == book::kActionContinue) {
        return QStringLiteral("第%1章结束！").arg(item->Chapter() + 1);
    }
    const book::BookItem* shown = proxy && item->Jump() ? item->Jump() : item;
    // Only the hover node shows its whole text; others go through the cut in ShownBoxText.
    return ShownBoxText(shown->Context(), key == engine.HoverNode());
}

QRectF TreePainter::BodyRect(const EditorEngine& engine, int key) {
    const ui::Rect* r = engine.Layout().FindBox(key);
    if (!r) {
        return {};
    }
    QRectF body = ToQt(*r);
    // The hover node grows down to show its whole text.
    if (key == engine.HoverNode()) {
        const TreeText text(BoxText(engine, key), r->Width());
        // Growth happens only when the box is shorter than its wrapped text plus 15; a 40-high box
        // holding 60 pixels of text is drawn 90 high.
        if (r->Height() < text.Height() + 15) {
            body.setBottom(r->top + text.Height() + 30);
        }
    }
    return body;
}

QString TreePainter::TitleText(const EditorEngine& engine) {
    // An entry with an empty name falls back to the book's own name.
    if (const std::optional<BookListEntry> entry = engine.Entry(); entry && !entry->name.empty()) {
        return QString::fromStdString(entry->name);
    }
    const book::CBook* book = engine.Book();
    return book ? QString::fromStdString(book->GetName()) : QString();
}

void TreePainter::Paint() {
    QPainter& p = m_p;
    // The background is filled before the scroll translation, over the widget viewport or the
    // picture's size.
    const QRect client =
        m_picture ? QRect(0, 0, m_viewport.width, m_viewport.height) : m_view.viewport()->rect();
    p.fillRect(client, m_view.palette().color(QPalette::Button));
    const book::CBook* book = m_view.Engine().Book();
    // Without a book only the idle message is drawn, if there is one, wrapped inside a 40-pixel
    // margin.
    if (!book) {
        if (!m_view.IdleMessage().isEmpty()) {
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(ViewFont(16));
            p.setPen(QColor::fromRgba(0xFF424242));
            p.drawText(client.adjusted(40, 40, -40, -40), Qt::AlignCenter | Qt::TextWordWrap,
                       m_view.IdleMessage());
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(ViewFont());
    // From here until resetTransform, drawing is in layout coordinates, matching m_top..m_right.
    p.translate(m_viewport.scroll.x, m_viewport.scroll.y);
    DrawBands();
    DrawTitle();

    const TreeLayout& layout = m_view.Engine().Layout();
    // The hover box is skipped in this pass and drawn after the connectors and bars, so it lies
    // over them and over its neighbours.
    const int hover = m_viewport.hoverNode;
    // Boxes near the view; connectors into it from farther boxes come from
    // the index of long connectors.
    const std::vector<int> keys =
        m_view.Index().KeysInRange(m_top - kNearConnector, m_bottom + kNearConnector);
    for (int key : keys) {
        if (key != hover) {
            DrawBox(key);
        }
    }
    // Connectors from each child's top centre to its parent's bottom centre
    // (the hover node's grown bottom).
    p.setPen(QPen(Qt::black, 1));
    // The hover body is measured once here and passed to each connector, so a line from the hover
    // parent meets its grown bottom.
    const QRectF hoverBody = hover != kNoNode ? BodyRect(m_view.Engine(), hover) : QRectF();
    for (int key : keys) {
        DrawConnector(key, hoverBody);
    }
    for (int key : m_view.Index().LongConnectors()) {
        DrawConnector(key, hoverBody);
    }
    // The title box links to the first item's box at the raised top where its label sits.
    const book::BookItem* firstItem = book->FindItem(book->GetFirstIndex());
    if (firstItem) {
        if (const ui::Rect* first = layout.FindBox(firstItem->Index())) {
            const ui::Rect& title = layout.TitleBox();
            p.drawLine(QPointF(title.left + title.Width() / 2.0, title.bottom),
                       QPointF(first->left + first->Width() / 2.0, first->top - kLabelRaise));
        }
    }
    // A picture shows the story alone: no bars, fly-outs or overlays.
    const QuickAddButton* openButton = m_picture ? nullptr : DrawBars();
    // A hover key with no box in the current layout draws nothing.
    if (hover != kNoNode && layout.FindBox(hover)) {
        DrawBox(hover);
    }
    if (m_picture) {
        return;
    }
    // Last: a fly-out that opened upwards lies over its own node's box.
    DrawFlyout(openButton);
    // Overlays stay at fixed viewport positions whatever the scroll.
    p.resetTransform();
    DrawOverlays();
}

void TreePainter::DrawBands() {
    // Chapter bands span the client width whatever the horizontal scroll.
    m_p.setPen(Qt::NoPen);
    const auto& bands = m_view.Engine().Layout().ChapterBands();
    // The range end is widened to 64 bits so adding one to m_bottom cannot overflow int.
    for (int chapter : m_view.Index().ChaptersInRange(m_top, std::int64_t{m_bottom} + 1)) {
        const ui::Rect& band = bands.at(chapter);
        // Bands are drawn kBandRaise above their layout rectangle, so the visibility test uses the
        // shifted edges.
        const int top = band.top - kBandRaise;
        const int bottom = band.bottom - kBandRaise;
        if (bottom < m_top || top > m_bottom) {
            continue;
        }
        // Reaching 100 pixels past each side keeps the band's rounded ends out of the view.
        const QRectF r(m_left - 100, top, m_viewport.width + 200, bottom - top);
        // Odd and even chapters alternate between two greys.
        m_p.setBrush(QColor::fromRgba(chapter % 2 != 0 ? 0xFFEBEBEB : 0xFFF2F2F2));
        m_p.drawPath(RoundedShape(r, 100));
    }
}

void TreePainter::DrawTitle() {
    // The book's name (from its book-list entry when there is one: the list
    // is where the author renames a book).
    const ui::Rect& title = m_view.Engine().Layout().TitleBox();
    if (title.bottom >= m_top && title.top <= m_bottom) {
        const QRectF r = ToQt(title);
        m_p.setBrush(QColor::fromRgba(0xFFFAFABE));
        m_p.setPen(QPen(Qt::black, 1));
        // The radius is at most 50 and never more than half of either side.
        const double radius = std::min({50.0, r.width() / 2, r.height() / 2});
        m_p.drawRoundedRect(r, radius, radius);
        m_p.setPen(QColor::fromRgba(0xFF0000FF));
        m_p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, TitleText(m_view.Engine()));
    }
}

void TreePainter::DrawBox(int key) {
    const EditorEngine& engine = m_view.Engine();
    const ui::Rect* r = engine.Layout().FindBox(key);
    if (!r) {
        return;
    }
    // Boxes out of view cost nothing more (the hover box may grow into it,
    // so it is measured first).
    const int hover = m_viewport.hoverNode;
    // The top is tested kLabelRaise higher, as the label above the box may still be visible when
    // the body is not.
    if (key != hover &&
        (std::int64_t{r->bottom} < m_top || std::int64_t{r->top} - kLabelRaise > m_bottom ||
         r->right < m_left || r->left > m_right)) {
        return;
    }
    // A key without a style is not drawn at all.
    const std::optional<BoxStyle> style = BoxStyle::Of(*engine.Book(), key, m_style);
    if (!style) {
        return;
    }
    const QRectF body = key == hover ? BodyRect(m_view.Engine(), key) : ToQt(*r);
    QRectF drawn = body;
    // The outline reaches kLabelRaise above the body so the label sits inside the shape.
    drawn.setTop(body.top() - kLabelRaise);
    if (drawn.bottom() < m_top || drawn.top() > m_bottom || drawn.right() < m_left ||
        drawn.left() > m_right) {
        return;
    }
    QPainter& p = m_p;
    p.setBrush(QColor::fromRgb(style->fill));
    p.setPen(QPen(Qt::black, 1));
    // Round boxes use divisor 1.2, giving radii close to half the box; the others use 10.
    p.drawPath(RoundedShape(drawn, style->shape == BoxShape::Round ? 1.2 : 10));

    p.setPen(style->lightText ? Qt::white : Qt::black);
    // The label rectangle is centred on the box's top edge, half of it above the body.
    const QRectF labelRect(r->left, r->top - r->Height() / 2.0, r->Width(), r->Height());
    p.drawText(labelRect, Qt::AlignCenter, QString::fromStdString(style->label));

    // Left-aligned text gets a 2-pixel inset on each side; centred text uses the whole body.
    const QRectF textRect = style->centredText ? body : body.adjusted(2, 0, -2, 0);
    // Measured and drawn with one font and one line spacing, so the text
    // fits the box the layout made; what still does not fit is cut at the
    // box, as the label above it must stay readable.
    const TreeText text(BoxText(m_view.Engine(), key), textRect.width());
    // save and restore keep this clip from limiting the boxes drawn after it.
    p.save();
    p.setClipRect(body);
    text.Draw(p, textRect, style->centredText ? Qt::AlignHCenter : Qt::AlignLeft);
    p.restore();
}

void TreePainter::DrawConnector(int key, const QRectF& hoverBody) {
    // Drawn when the line crosses the view: both ends may lie outside it.
    const TreeLayout& layout = m_view.Engine().Layout();
    const int parent = layout.ParentOf(key);
    const ui::Rect* child = layout.FindBox(key);
    // A negative parent, or a key or parent without a box, draws no line.
    const ui::Rect* from = parent >= 0 ? layout.FindBox(parent) : nullptr;
    if (!child || !from) {
        return;
    }
    // When the parent is the hover node the line ends at its grown bottom, where the box is drawn
    // over it.
    const QRectF pr = parent == m_viewport.hoverNode ? hoverBody : ToQt(*from);
    const QPointF a(child->left + child->Width() / 2.0, child->top - kLabelRaise);
    const QPointF b(pr.center().x(), pr.bottom());
    const QRectF visible(m_left, m_top, m_viewport.width, m_viewport.height);
    // The segment's bounding box, padded by one pixel so a vertical or horizontal line still has
    // area, is tested against the visible span.
    if (QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(visible)) {
        m_p.drawLine(a, b);
    }
}

const QuickAddButton* TreePainter::DrawBars() {
    const QuickAddBars& bars = m_view.Bars();
    const QuickAddButton* openButton = nullptr;
    for (std::size_t bar : bars.BarsToDraw(m_viewport, m_view.Index())) {
        if (!m_images.barFrame.isNull()) {
            m_p.drawImage(ToQt(bars.BackgroundRect(bar, m_viewport)), m_images.barFrame);
        }
        // Each bar owns kButtonsPerBar consecutive entries of Buttons(): bar b uses b times that
        // count up to, but not including, b + 1 times it.
        for (std::size_t k = bar * QuickAddBars::kButtonsPerBar;
             k < (bar + 1) * QuickAddBars::kButtonsPerBar; ++k) {
            const QuickAddButton& b = bars.Buttons()[k];
            // The button's vertical shift depends on its node and the viewport, as QuickAddBars
            // computes it.
            const int shift = QuickAddBars::Shift(b.node, m_viewport);
            DrawBarButton(m_p, b, ToQRect(b.rect).translated(0, shift), !b.command.has_value());
            // If several buttons are open, the last one drawn is returned.
            if (b.open) {
                openButton = &b;
            }
        }
    }
    return openButton;
}

void TreePainter::DrawFlyout(const QuickAddButton* openButton) {
    // An open fly-out lies over everything else, in a frame, inside the view
    // (the painter still moved by the scroll).
    if (!openButton || openButton->entries.empty()) {
        return;
    }
    const Point offset = QuickAddBars::FlyoutOffset(*openButton, m_viewport);
    // The offset is in viewport pixels, so the scroll is taken off to cancel the painter's
    // translation.
    const QPoint move(offset.x - m_viewport.scroll.x, offset.y - m_viewport.scroll.y);
    QRect frame;
    // The frame starts empty and becomes the union of all entry rectangles, later padded by
    // kFlyoutFrame on each side.
    for (const QuickAddButton& e : openButton->entries) {
        frame = frame.united(ToQRect(e.rect).translated(move));
    }
    constexpr int kFrame = QuickAddBars::kFlyoutFrame;
    m_p.setPen(QPen(QColor::fromRgba(0xFFCDCDCD), 1));
    m_p.setBrush(Qt::white);
    m_p.drawRect(frame.adjusted(-kFrame, -kFrame, kFrame, kFrame));
    for (const QuickAddButton& e : openButton->entries) {
        DrawBarButton(m_p, e, ToQRect(e.rect).translated(move), false);
    }
}

void TreePainter::DrawOverlays() {
    QPainter& p = m_p;
    const QRect client = m_view.viewport()->rect();
    // ARGB with alpha 0x96, a translucent black over the tree.
    const QColor shade = QColor::fromRgba(0x96000000);
    // Overlays are whole-pixel rectangles and text, drawn without antialiasing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setFont(ViewFont());

    // Statistics strip across the top.
    p.fillRect(QRect(0, 0, client.width(), 15), shade);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 0, client.width() - 2, 15), Qt::AlignLeft | Qt::AlignVCenter,
               m_view.StatisticsText());

    // Status box at the left edge: state, last confirmed save, the link.
    const QRect box(0, kStatusTop, kStatusWidth, kStatusHeight);
    p.fillRect(box, shade);
    p.drawText(QRect(4, kStatusTop + 2, kStatusWidth - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("作品状态:") + m_view.StatusStateText());
    p.drawText(QRect(4, kStatusTop + 19, kStatusWidth - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("最后修改时间:") + m_view.StatusTimeText());
    const QRect link = StatusLink();
    if (!m_images.modifyIcon.isNull()) {
        p.drawImage(QRect(link.left(), link.top() + 2, 15, 15), m_images.modifyIcon);
    }
    p.setFont(ViewFont(16));
    p.drawText(link.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("查看修改内容"));
    p.setFont(ViewFont());

    if (m_view.IsStatusTipShown()) {
        const QString tip =
            QStringLiteral("作品发布以后修改线上作品，提交前可以在这里确认本次修改内容。");
        // The tip is wrapped at 260 pixels wide and placed 10 pixels right of the link's left edge
        // and 10 below its bottom; the frame adds 8 and 6 pixels of padding.
        const QRect text = QFontMetrics(ViewFont())
                               .boundingRect(QRect(0, 0, 260, 200), Qt::TextWordWrap, tip)
                               .translated(link.left() + 10, link.bottom() + 10);
        const QRect frame = text.adjusted(-8, -6, 8, 6);
        // Without the frame picture a plain bordered rectangle stands behind the tip.
        if (!m_images.tipFrame.isNull()) {
            p.drawImage(frame, m_images.tipFrame);
        } else {
            p.setPen(QColor::fromRgba(0xFFCDCDCD));
            p.setBrush(QColor::fromRgba(0xFFFFFFF0));
            p.drawRect(frame);
        }
        p.setPen(QColor::fromRgba(0xFF424242));
        p.drawText(text, Qt::TextWordWrap, tip);
    }
}

} // namespace editor
