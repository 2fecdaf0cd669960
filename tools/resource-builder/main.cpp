// resource-builder: makes resource.zip at build time. It paints every picture
// the program draws (our own art, one consistent look), adds the files of
// the resources folder, and writes where the platform is: server.xml and
// announcementserver.xml (enciphered with the local cipher, as the program
// reads them) and the platform's public key as public.pem.
//
// usage: resource-builder OUT.zip RESOURCES_DIR [--gate HOST:PORT]
//            [--backup-gate HOST:PORT] [--announcement HOST:PORT]
//            [--public-pem FILE] [--default-skin SKIN.zip]
//
// --default-skin also writes the phone preview's default skin archive, whose
// entries resource.zip carries as well (images/preview/default/) for skins
// that lack some.
//
// Without --gate the archive carries no server.xml (and the same for the
// other options), so the program finds no platform.

#include "PreviewArt.h"
#include "ToolbarArt.h"
#include "book/LocalCipher.h"
#include "services/GateConfig.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <zip.h>

namespace {

// kInk and kAccent equal the toolbar's normal ink and accent, and kThread equals the checked
// state's plate.
const QColor kInk(0x2F, 0x3A, 0x4A);
const QColor kAccent(0xD9, 0x5B, 0x43);
const QColor kPaper(0xF7, 0xF4, 0xEE);
const QColor kThread(0x6C, 0x8E, 0xBF);

// Size is set in pixels, so the text's size in these fixed-size images does not depend on screen
// resolution. The family is a request that Qt matches against installed fonts.
QFont Font(int pixels, bool bold = false, const char* family = "Noto Sans CJK SC") {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A small story tree: boxes joined by threads, the program's emblem.
void DrawTree(QPainter& p, QRectF area, qreal scale) {
    // The tree is laid out in its own frame, with nodes from (40,20) to (160,260). Translate and
    // scale map it into place, and only the area's top-left corner is used. With scale 1.1 at
    // (520,140), for example, the boxes end near y 140 + 272 x 1.1 = 439.
    p.save();
    p.translate(area.topLeft());
    p.scale(scale, scale);
    const QPointF nodes[] = {{100, 20}, {100, 80},  {40, 140}, {160, 140},
                             {40, 200}, {160, 200}, {100, 260}};
    // Pairs of indices into nodes. The two branches 2-4 and 3-5 rejoin at node 6.
    const int links[][2] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 6}};
    p.setPen(QPen(kThread, 3, Qt::SolidLine, Qt::RoundCap));
    for (const auto& link : links) {
        // Each thread starts 12 below its source's centre and ends 12 above its target's centre,
        // which are the 24-high boxes' bottom and top edges. Control points 25 pixels up and down
        // make the thread leave and enter vertically.
        QPainterPath path(nodes[link[0]] + QPointF(0, 12));
        const QPointF to = nodes[link[1]] - QPointF(0, 12);
        path.cubicTo(path.currentPosition() + QPointF(0, 25), to - QPointF(0, 25), to);
        p.drawPath(path);
    }
    // Boxes are drawn after the threads, so they cover the thread ends.
    for (int i = 0; i < 7; ++i) {
        const QRectF box(nodes[i] - QPointF(26, 12), QSizeF(52, 24));
        p.setPen(QPen(kInk, 2));
        // The first and last nodes are filled with the accent colour; the others are white.
        p.setBrush(i == 0 || i == 6 ? kAccent : QColor(Qt::white));
        p.drawRoundedRect(box, 6, 6);
    }
    p.restore();
}

QImage Startup() {
    // RGB32 has no alpha, which suits JPG. The gradient fills every pixel, so the image needs no
    // initial fill.
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, kPaper);
    sky.setColorAt(1, QColor(0xE3, 0xE3, 0xE5));
    p.fillRect(image.rect(), sky);
    DrawTree(p, QRectF(520, 140, 200, 280), 1.1);
    p.setPen(kInk);
    p.setFont(Font(64, true, "Noto Serif CJK SC"));
    p.drawText(QRect(70, 180, 440, 90), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Taleloom"));
    p.setFont(Font(28));
    p.drawText(QRect(74, 270, 440, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Yarnly编辑器 · 互动小说创作"));
    p.setPen(kAccent);
    p.drawLine(74, 330, 300, 330);
    p.setPen(QColor(0x7A, 0x7F, 0x88));
    p.setFont(Font(16));
    p.drawText(QRect(74, 520, 600, 30), Qt::AlignLeft, QStringLiteral("正在启动……"));
    return image;
}

QImage About() {
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), kPaper);
    // At scale 0.8 from y 40, the lowest box ends near 40 + 272 x 0.8 = 258, inside the 320-pixel
    // height.
    DrawTree(p, QRectF(330, 40, 200, 280), 0.8);
    p.setPen(kInk);
    p.setFont(Font(40, true, "Noto Serif CJK SC"));
    p.drawText(QRect(36, 70, 300, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Taleloom"));
    p.setFont(Font(18));
    p.drawText(QRect(38, 130, 300, 30), Qt::AlignLeft, QStringLiteral("Yarnly编辑器"));
    p.setPen(QColor(0x7A, 0x7F, 0x88));
    p.setFont(Font(14));
    p.drawText(QRect(38, 250, 300, 24), Qt::AlignLeft, QStringLiteral("点击任意处关闭"));
    return image;
}

QImage DashedFrame() {
    // Transparent 120 x 40 canvas.
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9A, 0xA3, 0xAF), 1.5, Qt::DashLine));
    // The 1-pixel inset keeps the 1.5-wide dashed pen from being clipped at the image edges.
    p.drawRoundedRect(QRectF(1, 1, 118, 38), 6, 6);
    return image;
}

QImage ModifyDetail() {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 2, 11, 15), 1.5, 1.5);
    p.drawLine(QPointF(5.5, 6), QPointF(11.5, 6));
    p.drawLine(QPointF(5.5, 9), QPointF(11.5, 9));
    p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 16), QPointF(17, 9));
    return image;
}

// The background of the status link's tooltip: a pale card with a soft edge,
// stretched to the tip's size when drawn.
QImage ModifyDetailTip() {
    QImage image(280, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xCD, 0xCD, 0xCD), 1));
    p.setBrush(kPaper);
    // The half-pixel inset puts the 1-pixel border on whole pixels. The accent strip drawn next
    // crosses the top edge's inner side.
    p.drawRoundedRect(QRectF(0.5, 0.5, 279, 79), 6, 6);
    p.setPen(QPen(kAccent, 3));
    p.drawLine(QPointF(8, 4), QPointF(60, 4));
    return image;
}

QImage Icon() {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // Rounded paper tile inset 8 pixels, with the tree over it at scale 0.8. The tree spans y from
    // about 20 to 232, within the tile's 8..248.
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    DrawTree(p, QRectF(28, 14, 200, 280), 0.8);
    return image;
}

// The close button of the login and registration dialogs: a cross, grey on
// the dialogs' white face or white over the WeChat page.
QImage CloseCross(const QColor& colour) {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The comparison is exact, so only pure white gets the disc; the grey cross is drawn bare.
    if (colour == QColor(Qt::white)) {
        // Over a web page of any colour: a dark disc under the white cross.
        p.setPen(Qt::NoPen);
        // Black at alpha 110 of 255, a translucent disc filling the whole 24 x 24 image.
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawEllipse(QRectF(0, 0, 24, 24));
    }
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The cross spans 6..18 on both axes, centred in the 24-pixel image.
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
    return image;
}

// The left half of the registration and reset dialogs: the emblem on paper
// with the program's line.
QImage Welcome() {
    QImage image(344, 472, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(0, 0, 0, 472);
    paper.setColorAt(0, kPaper);
    paper.setColorAt(1, QColor(0xE3, 0xE3, 0xE5));
    p.fillRect(image.rect(), paper);
    // At scale 1 from x 72, the boxes span x 86..258, centred on the 344-pixel width. They end at
    // y 342, above the text at 370.
    DrawTree(p, QRectF(72, 70, 200, 280), 1.0);
    p.setPen(kInk);
    p.setFont(Font(22, true));
    p.drawText(QRect(0, 370, 344, 36), Qt::AlignCenter, QStringLiteral("写下你的故事"));
    p.setPen(QColor(0x7A, 0x7F, 0x88));
    p.setFont(Font(15));
    p.drawText(QRect(0, 408, 344, 28), Qt::AlignCenter,
               QStringLiteral("每一个选择，都是读者的新路"));
    return image;
}

// The WeChat login button: a green round badge with two speech bubbles.
QImage WeixinBadge() {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2D, 0xC1, 0x00));
    p.drawEllipse(QRectF(1, 1, 46, 46));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9, 13, 20, 16));
    p.drawEllipse(QRectF(20, 20, 19, 15));
    // The two dots are drawn in the badge colour on the larger white bubble.
    p.setBrush(QColor(0x2D, 0xC1, 0x00));
    p.drawEllipse(QRectF(14, 18, 3, 3));
    p.drawEllipse(QRectF(21, 18, 3, 3));
    return image;
}

// Encodes into memory through a QBuffer, so pictures never touch the disk. The format names the Qt
// image writer, and 92 is the quality passed to it.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 92);
    return bytes;
}

// "HOST:PORT" with a port from 1 to 65535.
std::optional<network::GateAddress> ParseAddress(const std::string& text) {
    // The split is at the last colon: "gate.example:7000" gives host "gate.example" and port 7000.
    // A colon in first place leaves an empty host and is rejected.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    network::GateAddress address{text.substr(0, colon), 0};
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    // from_chars must consume every character after the colon, so "h:80x" and "h:" fail. Ports 0
    // and 65536 fail the range check.
    const auto result = std::from_chars(begin, end, address.port);
    if (result.ec != std::errc() || result.ptr != end || address.port < 1 || address.port > 65535) {
        return std::nullopt;
    }
    return address;
}

// The configuration text enciphered with the local cipher.
std::optional<QByteArray> Enciphered(const std::string& text) {
    // The text is copied into a core::Buffer, which EncryptLocalData enciphers in place. If that
    // fails, main prints an error and exits with 1.
    core::Buffer bytes(text.data(), text.size());
    if (!book::EncryptLocalData(bytes)) {
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.Data()),
                      static_cast<qsizetype>(bytes.Length()));
}

// Positional OUT.zip and RESOURCES_DIR first. An address left unset means that configuration entry
// is not written, and an empty string means that option was not given.
struct Options {
    std::string out;
    std::string resources;
    std::optional<network::GateAddress> gate;
    std::optional<network::GateAddress> backupGate;
    std::optional<network::GateAddress> announcement;
    std::string publicPem;
    std::string defaultSkin;
};

// Returns 2 for bad arguments, which sets them apart from the status 1 main returns when building
// fails.
int Usage(const char* problem) {
    std::fprintf(stderr,
                 "resource-builder: %s\n"
                 "usage: resource-builder OUT.zip RESOURCES_DIR [--gate HOST:PORT] "
                 "[--backup-gate HOST:PORT] [--announcement HOST:PORT] [--public-pem FILE] "
                 "[--default-skin SKIN.zip]\n",
                 problem);
    return 2;
}

// Owns the archive until zip_close succeeds. Any earlier return drops the archive through
// zip_discard instead of writing it.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Writes the archive under a temporary name and renames it into place, so
// that a build stopped half-way never leaves a damaged archive behind.
bool WriteZip(const std::string& out, const std::map<std::string, QByteArray>& entries) {
    // The temporary file sits beside OUT, so the final rename stays in one directory.
    const std::string temp = out + ".part";
    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        std::fprintf(stderr, "resource-builder: cannot create %s\n", temp.c_str());
        return false;
    }
    for (const auto& [name, bytes] : entries) {
        // With freep 0 the source only refers to the QByteArray's bytes, which zip_close reads
        // later. The caller's entries map keeps them alive for that whole time.
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.constData(),
                                                 static_cast<zip_uint64_t>(bytes.size()), 0);
        if (source == nullptr ||
            zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes the source only when it succeeds, so on failure this function
            // frees it.
            zip_source_free(source);
            std::fprintf(stderr, "resource-builder: cannot add %s\n", name.c_str());
            return false;
        }
    }
    // zip_close writes all entries to the temporary file. On failure the archive is still owned
    // here and is discarded.
    if (zip_close(archive.get()) != 0) {
        std::fprintf(stderr, "resource-builder: cannot write %s\n", temp.c_str());
        return false;
    }
    archive.release(); // zip_close freed it
    // rename replaces an existing OUT in one step.
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "resource-builder: cannot rename to %s\n", out.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage("OUT.zip and RESOURCES_DIR are required");
    }
    // Positional arguments must come first; options are read from argv[3] on.
    Options options{argv[1], argv[2], {}, {}, {}, {}, {}};
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so an option name in last place is an error.
        if (i + 1 >= argc) {
            return Usage(("missing value after " + arg).c_str());
        }
        // The ++i consumes the value, so the loop's next pass reads the following option.
        const std::string value = argv[++i];
        if (arg == "--public-pem") {
            options.publicPem = value;
            continue;
        }
        if (arg == "--default-skin") {
            options.defaultSkin = value;
            continue;
        }
        // The three address options share one parse path. Repeating an option overwrites its
        // earlier value.
        std::optional<network::GateAddress>* target = arg == "--gate"          ? &options.gate
                                                      : arg == "--backup-gate" ? &options.backupGate
                                                      : arg == "--announcement"
                                                          ? &options.announcement
                                                          : nullptr;
        if (target == nullptr) {
            return Usage(("unknown option " + arg).c_str());
        }
        *target = ParseAddress(value);
        if (!*target) {
            return Usage((arg + " needs HOST:PORT").c_str());
        }
    }
    // The backup address is written only inside server.xml, which needs --gate.
    if (options.backupGate && !options.gate) {
        return Usage("--backup-gate needs --gate");
    }
    // Created before any picture is painted, since drawing text with QFont needs a Qt GUI
    // application.
    QGuiApplication app(argc, argv);
    // Keyed by entry path: a later assignment to the same path replaces the earlier bytes, and
    // WriteZip adds the entries in sorted name order.
    std::map<std::string, QByteArray> entries = {
        {"images/startup.jpg", Encode(Startup(), "JPG")},
        {"images/about.jpg", Encode(About(), "JPG")},
        {"images/toolbar/xuxiankuang.png", Encode(DashedFrame(), "PNG")},
        {"images/modifydetail.png", Encode(ModifyDetail(), "PNG")},
        {"images/modifydetailtip_bg.png", Encode(ModifyDetailTip(), "PNG")},
        {"images/icon.png", Encode(Icon(), "PNG")},
        {"images/guanbi_gray.png", Encode(CloseCross(QColor(0x99, 0x99, 0x99)), "PNG")},
        {"images/guanbi.png", Encode(CloseCross(Qt::white), "PNG")},
        {"images/weixindenglu.png", Encode(WeixinBadge(), "PNG")},
        {"images/guanggaotu.png", Encode(Welcome(), "JPG")},
        {"images/preview/shouji.png", Encode(resourcebuilder::PhoneFrame(), "PNG")},
    };
    for (const auto& [name, picture] : resourcebuilder::ToolbarPictures()) {
        entries[name] = Encode(picture, "PNG");
    }
    std::map<std::string, QByteArray> skin;
    // Each default-skin entry goes in twice: under images/preview/default/ in resource.zip, and at
    // its own name in the skin archive. The copy into entries comes first, so the bytes can then
    // be moved.
    for (auto& [name, bytes] : resourcebuilder::DefaultSkinEntries()) {
        entries["images/preview/default/" + name] = bytes;
        skin[name] = std::move(bytes);
    }
    // Everything under RESOURCES_DIR/archive goes in as it is.
    const QDir root(QString::fromStdString(options.resources) + QStringLiteral("/archive"));
    // Recursive and files only. The path relative to the archive folder becomes the entry name, so
    // RESOURCES_DIR/archive/images/icon.png would replace the painted icon.
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "resource-builder: cannot read %s\n", qPrintable(path));
            return 1;
        }
        entries[root.relativeFilePath(path).toStdString()] = file.readAll();
    }

    // Set after the folder's files, so the generated configuration replaces any folder file with
    // the same entry name.
    if (options.gate) {
        const auto text = Enciphered(services::GateConfigXml(
            "server", services::GateConfig{*options.gate, options.backupGate}));
        if (!text) {
            std::fprintf(stderr, "resource-builder: cannot encipher server.xml\n");
            return 1;
        }
        entries[services::kServerConfigEntry] = *text;
    }
    if (options.announcement) {
        const auto text = Enciphered(services::GateConfigXml(
            "announcement", services::GateConfig{*options.announcement, std::nullopt}));
        if (!text) {
            std::fprintf(stderr, "resource-builder: cannot encipher announcementserver.xml\n");
            return 1;
        }
        entries[services::kAnnouncementConfigEntry] = *text;
    }
    // The public key is copied as it is, without enciphering.
    if (!options.publicPem.empty()) {
        QFile pem(QString::fromStdString(options.publicPem));
        if (!pem.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "resource-builder: cannot read %s\n", options.publicPem.c_str());
            return 1;
        }
        entries[services::kPublicKeyEntry] = pem.readAll();
    }

    // The skin archive is written first, and mkpath creates its directory. If it fails,
    // resource.zip is not written at all.
    if (!options.defaultSkin.empty()) {
        QDir().mkpath(QFileInfo(QString::fromStdString(options.defaultSkin)).absolutePath());
        if (!WriteZip(options.defaultSkin, skin)) {
            return 1;
        }
    }
    if (!WriteZip(options.out, entries)) {
        return 1;
    }
    return 0;
}
