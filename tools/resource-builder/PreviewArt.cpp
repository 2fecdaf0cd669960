/*
 * Draws the preview art in memory with QPainter: the phone frame that surrounds the preview screen
 * and every entry of the default skin. Most pictures start from Blank's transparent ARGB canvas,
 * so pixels that are never painted stay see-through; only Background paints a fully opaque canvas.
 * Encode turns each image into JPEG or PNG bytes in a QByteArray without touching disk.
 * DefaultSkinEntries pairs those bytes and a style JSON text with their entry names. The colour
 * constants are shared so buttons, thread and paper match across pictures.
 */
#include "PreviewArt.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace resourcebuilder {

namespace {

// kAccent fills the hover buttons, kPaper starts the paper gradient, and kThread draws both the
// margin thread and the normal buttons.
const QColor kAccent(0xD9, 0x5B, 0x43);
const QColor kPaper(0xF7, 0xF4, 0xEE);
const QColor kThread(0x6C, 0x8E, 0xBF);

// The nine-patch pictures keep their rounded corners inside this inset.
constexpr int kInset = 24;

// Writes through a QBuffer into bytes. Only the exact format "PNG" gets -1, which is Qt's default.
// Any other string, including the "JPG" passed below, gets quality 92.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at a good quality; PNG at its default compression.
    image.save(&buffer, format, qstrcmp(format, "PNG") == 0 ? -1 : 92);
    return bytes;
}

// A transparent ARGB canvas; PhoneFrame relies on unpainted pixels staying clear.
QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Paper with faint ruled lines and a thread running down its margin.
QImage Background() {
    // An opaque canvas sized 302 x 524, the same as the frame's screen.
    QImage image(302, 524, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(0, 0, 0, 524);
    paper.setColorAt(0, kPaper);
    paper.setColorAt(1, QColor(0xEF, 0xE9, 0xDD));
    p.fillRect(image.rect(), paper);
    p.setPen(QPen(QColor(0xE2, 0xDA, 0xCB), 1));
    // Rules every 28 px from y = 40: 40, 68, …, 516, which makes 18 lines.
    for (int y = 40; y < 524; y += 28) {
        p.drawLine(0, y, 302, y);
    }
    QPainterPath thread(QPointF(10, 0));
    // Each 80 px segment swings from x = 10 out to 18 and back past 2. Seven segments end at y =
    // 560, past the 524 bottom, so the image edge cuts the last one.
    for (int y = 0; y < 524; y += 80) {
        thread.cubicTo(QPointF(18, y + 20), QPointF(2, y + 60), QPointF(10, y + 80));
    }
    p.setPen(QPen(QColor(kThread.red(), kThread.green(), kThread.blue(), 90), 2));
    p.drawPath(thread);
    return image;
}

// A soft shade at the top of the screen, as light falls on a phone.
QImage Foreground() {
    QImage image = Blank(302, 524);
    QPainter p(&image);
    // Fades from black at alpha 40 at the top to fully clear at y = 60. The rest of the canvas
    // stays transparent.
    QLinearGradient shade(0, 0, 0, 60);
    shade.setColorAt(0, QColor(0, 0, 0, 40));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, 0, 302, 60), shade);
    return image;
}

QImage Panel(int width, int height, qreal radius, const QColor& fill, const QColor& ring) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 2));
    p.setBrush(fill);
    // Inset by 1 px because a 2 px pen is centred on the path, so the ring stays inside the image.
    p.drawRoundedRect(QRectF(1, 1, width - 2, height - 2), radius, radius);
    return image;
}

// A copy darkened by 125 is drawn 3 px lower, then the face ends 4 px above the bottom. The band
// between them shows as a shadow edge.
QImage Button(int width, int height, qreal radius, const QColor& fill) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill.darker(125));
    p.drawRoundedRect(QRectF(0, 3, width, height - 3), radius, radius); // its shadow edge
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, width, height - 4), radius, radius);
    return image;
}

} // namespace

QImage PhoneFrame() {
    QImage image = Blank(344, 720);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // The rounded body minus the screen rectangle (21 + 302 + 21 = 344) leaves the screen
    // transparent and centred across the width.
    body.addRoundedRect(QRectF(2, 2, 340, 716), 46, 46);
    QPainterPath screen;
    screen.addRect(QRectF(21, 98, 302, 524));
    p.setPen(QPen(QColor(0x1B, 0x1F, 0x27), 3));
    QLinearGradient metal(0, 0, 344, 0);
    metal.setColorAt(0, QColor(0x3A, 0x40, 0x4C));
    metal.setColorAt(0.5, QColor(0x2A, 0x2F, 0x38));
    metal.setColorAt(1, QColor(0x3A, 0x40, 0x4C));
    p.setBrush(metal);
    p.drawPath(body.subtracted(screen));
    // Speaker, camera and the home bar.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x15, 0x18, 0x1E));
    p.drawRoundedRect(QRectF(142, 48, 60, 8), 4, 4);
    p.drawEllipse(QRectF(222, 44, 16, 16));
    p.setBrush(QColor(0x55, 0x5D, 0x6B));
    p.drawRoundedRect(QRectF(132, 656, 80, 10), 5, 5);
    return image;
}

std::vector<std::pair<std::string, QByteArray>> DefaultSkinEntries() {
    // QString::arg replaces every %1, so all eight margins of the text and button styles get
    // kInset.
    const QString style =
        QStringLiteral(R"({"text":{"font":"宋体","fontsize":14,"fontcolor":"#2F3A4A","stretch":1,)"
                       R"("top":%1,"left":%1,"bottom":%1,"right":%1},)"
                       R"("button":{"font":"宋体","fontsize":14,"fontcolor":"#FFFFFF","stretch":1,)"
                       R"("top":%1,"left":%1,"bottom":%1,"right":%1}})")
            .arg(kInset);
    const QColor ring(0xD8, 0xCF, 0xBE);
    const QColor disabled(0xB4, 0xB8, 0xBF);
    // The .9 pictures are small, with corner radii of 14 and 20, both under the 24 px kInset, so
    // their rounded corners stay inside the margins.
    return {
        {"style.txt", style.toUtf8()},
        {"bg.jpg", Encode(Background(), "JPG")},
        {"qianjing@2x.png", Encode(Foreground(), "PNG")},
        {"wenzibg@2x.png", Encode(Panel(270, 120, 14, QColor(255, 255, 255, 230), ring), "PNG")},
        {"wenzibg.9@2x.png", Encode(Panel(72, 72, 14, QColor(255, 255, 255, 230), ring), "PNG")},
        {"btn_nor@3x.png", Encode(Button(393, 192, 40, kThread), "PNG")},
        {"btn_hover@3x.png", Encode(Button(393, 192, 40, kAccent), "PNG")},
        {"btn_dis@3x.png", Encode(Button(393, 192, 40, disabled), "PNG")},
        {"btn_nor.9@3x.png", Encode(Button(72, 64, 20, kThread), "PNG")},
        {"btn_hover.9@3x.png", Encode(Button(72, 64, 20, kAccent), "PNG")},
        {"btn_dis.9@3x.png", Encode(Button(72, 64, 20, disabled), "PNG")},
    };
}

} // namespace resourcebuilder
