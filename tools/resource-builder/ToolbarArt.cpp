/*
 * Paints every toolbar button picture at build time: each glyph function draws one button's shape
 * on a 32 x 32 canvas with the colours of a Look, and ToolbarPictures pairs every glyph with every
 * Look to name and render each state. Paint lays down the Look's rounded plate first, when it is
 * not fully transparent, and then hands the same QPainter to the glyph. Glyphs therefore draw over
 * the plate and may clear parts of it. Glyph coordinates are pixels of that 32 x 32 canvas, and
 * most strokes go through Line so their ends and corners are rounded.
 */
#include "ToolbarArt.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace resourcebuilder {

namespace {

// One state's colours: the glyph's lines, its one accent, and the plate
// behind it (transparent for none).
struct Look {
    // Appended to the button's base path to form this state's file name.
    const char* suffix;
    QColor ink;
    QColor accent;
    QColor plate;
};

// The order here is the order in which each button's four pictures are emitted. A plate of
// Qt::transparent has alpha 0, which Paint and SealPlace both take to mean no plate.
const Look kLooks[] = {
    {"_normal.png", QColor(0x2F, 0x3A, 0x4A), QColor(0xD9, 0x5B, 0x43), Qt::transparent},
    {"_hover.png", QColor(0x2E, 0x55, 0x8C), QColor(0xD9, 0x5B, 0x43), QColor(0xDD, 0xE6, 0xF3)},
    {"_disable.png", QColor(0xB4, 0xB9, 0xC1), QColor(0xC8, 0xCC, 0xD2), Qt::transparent},
    {"_checked.png", QColor(Qt::white), QColor(0xFF, 0xE2, 0xD8), QColor(0x6C, 0x8E, 0xBF)},
};

using Glyph = std::function<void(QPainter&, const Look&)>;

// Every glyph stroke uses round caps and joins. The default width 2 is in pixels of the 32 x 32
// canvas.
QPen Line(const QColor& colour, qreal width = 2.0) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Horizontal text lines from x0 to x1 at the given heights.
void TextLines(QPainter& p, const QColor& colour, std::initializer_list<QLineF> lines) {
    // The pen is set once for all the lines and stays set on the painter after return, so a caller
    // drawing next with another colour must set its own pen.
    p.setPen(Line(colour));
    for (const QLineF& line : lines) {
        p.drawLine(line);
    }
}

// A sheet of paper with its top right corner folded.
void Sheet(QPainter& p, const Look& look, qreal left = 8, qreal right = 24) {
    // The outline runs from the top left along the top, cuts the top right corner 5 pixels each
    // way and closes back. With the defaults the sheet spans x 8..24 and y 5..27.
    QPainterPath page;
    page.moveTo(left, 5);
    page.lineTo(right - 5, 5);
    page.lineTo(right, 10);
    page.lineTo(right, 27);
    page.lineTo(left, 27);
    page.closeSubpath();
    p.setPen(Line(look.ink));
    // Without NoBrush, a brush left on the painter by an earlier call, such as a filled dot, would
    // fill the page.
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    // The fold runs down from the cut's top end to its inner corner and across to the right edge:
    // (19,5), (19,10), (24,10) with the defaults.
    p.drawPolyline(QPolygonF({QPointF(right - 5, 5), QPointF(right - 5, 10), QPointF(right, 10)}));
}

void NewBook(QPainter& p, const Look& look) {
    Sheet(p, look);
    // A plus sign centred at (16,18), inside the default sheet's x 8..24.
    p.setPen(Line(look.accent, 2.2));
    p.drawLine(QPointF(16, 13), QPointF(16, 23));
    p.drawLine(QPointF(11, 18), QPointF(21, 18));
}

void OpenBook(QPainter& p, const Look& look) {
    QPainterPath back;
    // The back of the folder is left open at (24,14), so its end disappears under the accent front
    // flap drawn next.
    back.moveTo(5, 25);
    back.lineTo(5, 8);
    back.lineTo(12, 8);
    back.lineTo(14.5, 11);
    back.lineTo(24, 11);
    back.lineTo(24, 14);
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(5, 25);
    front.lineTo(9, 15);
    front.lineTo(28, 15);
    front.lineTo(24, 25);
    front.closeSubpath();
    p.setPen(Line(look.accent));
    p.drawPath(front);
}

void AlignCenter(QPainter& p, const Look& look) {
    // Ink lines at y 8, 14 and 20, with the last line at y 26 in accent. The short lines span x
    // 10..22, centred on the 6..26 width of the full lines.
    TextLines(p, look.ink, {{6, 8, 26, 8}, {10, 14, 22, 14}, {6, 20, 26, 20}});
    TextLines(p, look.accent, {{10, 26, 22, 26}});
}

void AlignLeft(QPainter& p, const Look& look) {
    TextLines(p, look.ink, {{6, 8, 26, 8}, {6, 14, 18, 14}, {6, 20, 26, 20}});
    TextLines(p, look.accent, {{6, 26, 18, 26}});
}

void Indent(QPainter& p, const Look& look) {
    // The first line starts at x 15, leaving room at y 8 for the arrow drawn after it.
    TextLines(p, look.ink, {{15, 8, 26, 8}, {6, 14, 26, 14}, {6, 20, 26, 20}, {6, 26, 20, 26}});
    p.setPen(Line(look.accent));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
    // The arrowhead's tip is at the shaft's end (11,8), so the arrow points right into the text.
    p.drawPolyline(QPolygonF({QPointF(8.5, 5.5), QPointF(11, 8), QPointF(8.5, 10.5)}));
}

void NoIndent(QPainter& p, const Look& look) {
    TextLines(p, look.ink, {{9, 8, 26, 8}, {9, 14, 26, 14}, {9, 20, 26, 20}, {9, 26, 22, 26}});
    p.setPen(Line(look.accent));
    // A vertical bar at x 5 from y 5 to 28, just left of where all four lines start at x 9.
    p.drawLine(QPointF(5, 5), QPointF(5, 28));
}

void Details(QPainter& p, const Look& look) {
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    // A circle 22 across, centred at (16,16), with an accent stem below a filled dot.
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(Line(look.accent, 2.4));
    p.drawLine(QPointF(16, 14.5), QPointF(16, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(look.accent);
    p.drawEllipse(QPointF(16, 10), 1.6, 1.6);
}

void Outline(QPainter& p, const Look& look) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.accent);
    // The middle bullet sits 5 pixels further right, and so does its line (x 16 against 11), which
    // shows a nested level.
    for (const QPointF& dot : {QPointF(7, 8), QPointF(12, 16), QPointF(7, 24)}) {
        p.drawEllipse(dot, 2, 2);
    }
    TextLines(p, look.ink, {{11, 8, 26, 8}, {16, 16, 26, 16}, {11, 24, 26, 24}});
}

void Preview(QPainter& p, const Look& look) {
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    // Phone body 14 x 24, with a short ink line and a dot near its bottom and two accent lines at
    // the top.
    p.drawRoundedRect(QRectF(9, 4, 14, 24), 3, 3);
    p.setPen(Line(look.ink, 1.4));
    p.drawLine(QPointF(12, 22), QPointF(20, 22));
    p.setPen(Line(look.accent, 1.6));
    p.drawLine(QPointF(12.5, 9.5), QPointF(19.5, 9.5));
    p.drawLine(QPointF(12.5, 13.5), QPointF(17.5, 13.5));
    p.setPen(Qt::NoPen);
    p.setBrush(look.ink);
    p.drawEllipse(QPointF(16, 25), 1.2, 1.2);
}

void Publish(QPainter& p, const Look& look) {
    QPainterPath plane;
    plane.moveTo(4, 15);
    plane.lineTo(28, 5);
    plane.lineTo(22, 27);
    plane.lineTo(15, 19);
    plane.closeSubpath();
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    p.drawPath(plane);
    p.setPen(Line(look.accent));
    // Both accent lines start at (15,19), the outline's inner corner: one reaches the nose at
    // (28,5), the other drops to the tail.
    p.drawLine(QPointF(15, 19), QPointF(28, 5));
    p.drawLine(QPointF(15, 19), QPointF(14, 27));
}

void SelfReview(QPainter& p, const Look& look) {
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    // The lens is 18 across, centred at (13,13). The thicker handle starts at (20,20), just
    // outside its edge.
    p.drawEllipse(QRectF(4, 4, 18, 18));
    p.setPen(Line(look.ink, 3));
    p.drawLine(QPointF(20, 20), QPointF(27, 27));
    p.setPen(Line(look.accent, 2.2));
    p.drawPolyline(QPolygonF({QPointF(8.5, 13.5), QPointF(12, 17), QPointF(18, 9.5)}));
}

// A contract: a sheet with two lines of text, and what is drawn over it.
void Contract(QPainter& p, const Look& look) {
    // A narrower sheet, x 6..22, keeps the lower right corner open for what ApplySigning, Signed
    // and AwaitingSigning draw there.
    Sheet(p, look, 6, 22);
    TextLines(p, look.ink, {{10, 13, 17, 13}});
}

void ApplySigning(QPainter& p, const Look& look) {
    Contract(p, look);
    // A thick pen shaft from the lower left to the upper right, then a thinner nib stroke beyond
    // its lower end.
    p.setPen(Line(look.accent, 2.6));
    p.drawLine(QPointF(15, 25), QPointF(27, 13));
    p.setPen(Line(look.accent, 1.4));
    p.drawLine(QPointF(13, 27), QPointF(14.5, 25.5));
}

// Clears a round place on the contract for a seal, down to the plate.
void SealPlace(QPainter& p, const Look& look) {
    // save and restore keep the Clear composition mode, pen and brush from reaching the caller's
    // later strokes.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Clear sets the disc's pixels to full transparency. This removes the sheet's lines and also
    // the plate that Paint drew under them.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(22, 22), 8.5, 8.5);
    // The plate is painted back inside the disc only when the look has one, so the seal sits on
    // the plate colour. With a transparent plate the disc stays empty.
    if (look.plate.alpha() != 0) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(look.plate);
        p.drawEllipse(QPointF(22, 22), 8.5, 8.5);
    }
    p.restore();
}

void Signed(QPainter& p, const Look& look) {
    Contract(p, look);
    // SealPlace must come after Contract, or there would be nothing beneath to clear. The ring of
    // radius 6.5 sits inside the cleared radius 8.5, leaving a 2-pixel gap.
    SealPlace(p, look);
    p.setPen(Line(look.accent));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(22, 22), 6.5, 6.5);
    p.drawPolyline(QPolygonF({QPointF(19, 22), QPointF(21.3, 24.3), QPointF(25.2, 19.8)}));
}

void AwaitingSigning(QPainter& p, const Look& look) {
    Contract(p, look);
    SealPlace(p, look);
    p.setPen(Line(look.accent));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(22, 22), 6.5, 6.5);
    p.setPen(Line(look.accent, 1.6));
    // Clock hands from the centre (22,22): one up to y 18.5 and one down to the right.
    p.drawPolyline(QPolygonF({QPointF(22, 18.5), QPointF(22, 22), QPointF(24.5, 23.5)}));
}

void Messages(QPainter& p, const Look& look) {
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 8, 24, 17), 2.5, 2.5);
    p.setPen(Line(look.accent));
    // The flap runs from both upper corners down to (16,18) inside the envelope.
    p.drawPolyline(QPolygonF({QPointF(5.5, 10), QPointF(16, 18), QPointF(26.5, 10)}));
}

void Support(QPainter& p, const Look& look) {
    p.setPen(Line(look.ink));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11, 6, 10, 11));
    QPainterPath body;
    body.moveTo(6, 28);
    body.cubicTo(6, 21, 10, 19, 16, 19);
    body.cubicTo(22, 19, 26, 21, 26, 28);
    p.drawPath(body);
    p.setPen(Line(look.accent));
    // drawArc angles are in sixteenths of a degree, so the arc starts at 20 degrees and sweeps 140
    // degrees over the head.
    p.drawArc(QRectF(8, 3, 16, 17), 20 * 16, 140 * 16);
    p.drawLine(QPointF(8.3, 11), QPointF(8.3, 14));
    p.drawLine(QPointF(23.7, 11), QPointF(23.7, 14));
    p.drawPolyline(QPolygonF({QPointF(23.7, 14), QPointF(22, 17), QPointF(18.5, 17)}));
}

QImage Paint(const Glyph& glyph, const Look& look) {
    // ARGB32 filled with transparency, so pixels that neither the plate nor the glyph touch stay
    // see-through in the PNG.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (look.plate.alpha() != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.plate);
        // The plate is inset half a pixel and is 31 wide, so its antialiased edge stays inside the
        // 32-pixel canvas.
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 7, 7);
    }
    glyph(p, look);
    return image;
}

} // namespace

// The 16 glyphs times the 4 looks give 64 pictures, grouped by button with each button's states in
// kLooks order.
std::vector<std::pair<std::string, QImage>> ToolbarPictures() {
    const std::pair<const char*, Glyph> glyphs[] = {
        {"xinjian", NewBook},         {"dakai", OpenBook},
        {"center", AlignCenter},      {"left", AlignLeft},
        {"kong2ge", Indent},          {"bukongge", NoIndent},
        {"xiangqing", Details},       {"dagang", Outline},
        {"yulan", Preview},           {"shenhe", Publish},
        {"fengmian", SelfReview},     {"shenqingqianyue", ApplySigning},
        {"qianyuechenggong", Signed}, {"daiqianyue", AwaitingSigning},
        {"wdxx", Messages},           {"kefutouxiang", Support},
    };
    std::vector<std::pair<std::string, QImage>> pictures;
    for (const auto& [name, glyph] : glyphs) {
        for (const Look& look : kLooks) {
            // For example, the name xinjian with the hover look yields
            // images/toolbar/xinjian_hover.png.
            pictures.emplace_back(std::string("images/toolbar/") + name + look.suffix,
                                  Paint(glyph, look));
        }
    }
    return pictures;
}

} // namespace resourcebuilder
