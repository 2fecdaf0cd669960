/*
 * Draws a book's story inside a picture of a phone, using the pictures and text styles of a skin
 * archive. A book's own skin comes through SkinLoader; while it downloads, a timer polls the
 * loader and the default skin is shown until the result arrives. Pictures decoded from the open
 * skin are cached by name, and the cache is emptied whenever another archive is opened.
 * PreviewLayout supplies the screen rectangle, the entries, the scroll offset and hit tests.
 * Painting and input events read and change that layout.
 */
#include "preview/ui/CBookPreviewDlg.h"

#include "book/CBook.h"
#include "editor/ui/QtImages.h"
#include "preview/ui/NinePatch.h"
#include "preview/ui/PreviewText.h"
#include "support/ui/ImageSource.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace preview {

namespace {

const QColor kBackground(0xE3, 0xE3, 0xE5);
constexpr const char* kPhoneFrame = "images/preview/shouji.png";
constexpr int kFrameHalfWidth = 172;
constexpr int kFrameTop = 360;
constexpr int kFrameWidth = 344;
constexpr int kFrameHeight = 720;
constexpr int kTextInset = 16;

// Copies the bytes into a QByteArray and reads only the header size first. An invalid size, or a
// side above kMaxPictureSide, returns a null image without decoding. A failed decode also returns
// null, and callers skip null images when drawing.
QImage DecodeLimited(const core::Buffer& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.Data()),
                    static_cast<qsizetype>(bytes.Length()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    const QSize size = reader.size();
    // Refuse before decoding: the header says how much memory it would take.
    if (!size.isValid() || size.width() > CBookPreviewDlg::kMaxPictureSide ||
        size.height() > CBookPreviewDlg::kMaxPictureSide) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

// The parsed value is used as ARGB, so the alpha byte from ParseFontColor decides the pen's
// transparency.
QColor ToColor(const std::string& text) {
    const std::uint32_t argb = ParseFontColor(text);
    return QColor::fromRgba(argb);
}

} // namespace

// The skin archive is built on the resource archive. A loader exists only when both the style list
// and the file cache are given; otherwise LoadSkin always opens the default skin.
CBookPreviewDlg::CBookPreviewDlg(Setup setup, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup)), m_skin(m_setup.resources) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumWidth(kFrameWidth);
    if (m_setup.styles != nullptr && m_setup.files != nullptr) {
        m_loader = std::make_unique<SkinLoader>(*m_setup.styles, *m_setup.files);
    }
    // The timer is parented to the widget, so Qt deletes it together with the widget.
    m_downloadTimer = new QTimer(this);
    m_downloadTimer->setInterval(m_setup.downloadPollMs);
    connect(m_downloadTimer, &QTimer::timeout, this, [this] { OnDownloadTick(); });
    // Opening the default skin here means pictures and text styles are ready before any book is
    // shown.
    OpenSkin({});
    m_layout.SetClientSize(width(), height());
}

CBookPreviewDlg::~CBookPreviewDlg() = default;

QString CBookPreviewDlg::SkinPath() const {
    return QString::fromStdString(m_skin.Path());
}

bool CBookPreviewDlg::IsWaitingForSkin() const {
    return m_loader != nullptr && m_loader->IsWaiting();
}

// ---- Skins ----

void CBookPreviewDlg::OpenSkin(const std::string& path) {
    // Cached images belong to the previous archive, including the "resource:" ones, so they are
    // dropped and decoded again on demand.
    m_pictures.clear();
    if (path.empty() || !m_skin.Open(path)) {
        // The default skin; when even that is missing, the fallback entries
        // of the resource archive draw alone.
        if (!m_skin.Open(m_setup.defaultSkinPath.toStdString())) {
            m_skin.Close();
        }
    }
    (void)m_skin.ReadStyles(m_textStyle, m_buttonStyle);
}

void CBookPreviewDlg::LoadSkin(const book::CBook& book) {
    const std::string style = m_setup.styleOf ? m_setup.styleOf(book) : std::string();
    // The same book and style do nothing, so a pending download keeps running and the cached
    // pictures stay. Showing another node of the same book returns here.
    if (m_skinBook == book.GetId() && style == m_skinStyle) {
        return;
    }
    m_skinBook = book.GetId();
    m_skinStyle = style;
    // The timer runs only after a Waiting step of this request, so a tick can never act on an
    // earlier book's request.
    m_downloadTimer->stop();
    if (m_loader == nullptr) {
        OpenSkin({});
        return;
    }
    const SkinLoader::Step step = m_loader->Request(style);
    switch (step.outcome) {
    case SkinLoader::Outcome::Ready:
        OpenSkin(step.path);
        break;
    case SkinLoader::Outcome::Waiting:
        // The default skin until the book's own arrives.
        OpenSkin({});
        m_downloadTimer->start();
        break;
    case SkinLoader::Outcome::UseDefault:
        OpenSkin({});
        break;
    }
}

void CBookPreviewDlg::OnDownloadTick() {
    // If the loader stopped waiting elsewhere, for example through Cancel, the timer stops without
    // opening anything.
    if (m_loader == nullptr || !m_loader->IsWaiting()) {
        m_downloadTimer->stop();
        return;
    }
    const SkinLoader::Step step = m_loader->Poll();
    if (step.outcome == SkinLoader::Outcome::Waiting) {
        return;
    }
    m_downloadTimer->stop();
    // Ready gives the archive path. UseDefault gives an empty path, which OpenSkin turns into the
    // default skin.
    OpenSkin(step.path);
    update();
}

// Looks the picture up by its entry name. A missing entry or a refused decode is cached as a null
// image, so it is not tried again until the next OpenSkin.
const QImage& CBookPreviewDlg::Picture(const std::string& name) {
    auto found = m_pictures.find(name);
    if (found == m_pictures.end()) {
        core::Buffer bytes;
        QImage image;
        if (m_skin.Entry(name, bytes)) {
            image = DecodeLimited(bytes);
        }
        found = m_pictures.emplace(name, std::move(image)).first;
    }
    return found->second;
}

const QImage& CBookPreviewDlg::ResourcePicture(const char* name) {
    // The prefix lets resource pictures share the cache with skin entries.
    const std::string key = std::string("resource:") + name;
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        found = m_pictures.emplace(key, editor::LoadImage(m_setup.resources, name)).first;
    }
    return found->second;
}

// ---- Showing ----

void CBookPreviewDlg::ShowNode(const book::CBook* book, int key) {
    // The layout gets the book even when it is null, so it drops the old book before the node is
    // shown.
    m_layout.SetBook(book);
    if (book != nullptr && key >= 0) {
        LoadSkin(*book);
    }
    if (book == nullptr) {
        // Forgetting the book makes the next ShowNode request the skin again, even for the same
        // book id.
        m_skinBook.reset();
        m_skinStyle.clear();
        if (m_loader != nullptr) {
            m_loader->Cancel();
        }
        m_downloadTimer->stop();
    }
    m_layout.ShowNode(key);
    update();
}

void CBookPreviewDlg::AlignmentChanged() {
    // Showing the current item again makes the layout recompute its entries with the new
    // alignment.
    m_layout.ShowNode(m_layout.CurrentItem());
    update();
}

// ---- Drawing ----

void CBookPreviewDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect client = rect();
    const ui::Rect s = m_layout.Screen();
    const QRect screen(s.left, s.top, s.Width(), s.Height());
    // Painting order is: background, screen picture, entries, background bands, foreground
    // picture, phone frame. Each layer covers the ones before it.
    painter.fillRect(client, kBackground);
    if (const QImage& bg = Picture("bg.jpg"); !bg.isNull()) {
        painter.drawImage(screen, bg);
    }
    const int scroll = m_layout.ScrollOffset();
    // Entry rectangles are in layout coordinates, so the scroll offset is added to them. Only
    // entries that touch the screen are drawn.
    for (const PreviewEntry& entry : m_layout.Entries()) {
        const QRect r(entry.rect.left, entry.rect.top + scroll, entry.rect.Width(),
                      entry.rect.Height());
        if (r.intersects(screen)) {
            DrawEntry(painter, entry);
        }
    }
    // What scrolled out of the screen disappears behind the bands.
    painter.fillRect(QRect(0, 0, client.width(), screen.top()), kBackground);
    // QRect::bottom() is top + height - 1, so the lower band starts one pixel below it.
    painter.fillRect(QRect(0, screen.bottom() + 1, client.width(), client.height()), kBackground);
    if (const QImage& front = Picture("qianjing@2x.png"); !front.isNull()) {
        painter.drawImage(screen, front);
    }
    // 172 and 360 are half of 344 and 720, so the frame is centred on the client. For a 400x800
    // client, the frame is drawn at (28, 40, 344, 720).
    const QPoint centre(client.width() / 2, client.height() / 2);
    if (const QImage& phone = ResourcePicture(kPhoneFrame); !phone.isNull()) {
        painter.drawImage(
            QRect(centre.x() - kFrameHalfWidth, centre.y() - kFrameTop, kFrameWidth, kFrameHeight),
            phone);
    }
}

void CBookPreviewDlg::DrawEntry(QPainter& painter, const PreviewEntry& entry) {
    // The same scroll offset as in paintEvent is applied, so each box lines up with its
    // intersection test.
    const QRect box(entry.rect.left, entry.rect.top + m_layout.ScrollOffset(), entry.rect.Width(),
                    entry.rect.Height());
    const bool button = m_layout.IsButton(entry);
    const PreviewStyle& style = button ? m_buttonStyle : m_textStyle;
    std::string picture;
    if (button) {
        static const char* const kStates[] = {"btn_nor", "btn_hover", "btn_dis"};
        // Any state outside 0 to 2 falls back to 0. For example, state 5 uses "btn_nor".
        const int state = entry.state >= 0 && entry.state <= 2 ? entry.state : 0;
        picture = std::string(kStates[state]) + (style.stretch == 1 ? ".9@3x.png" : "@3x.png");
    } else {
        picture = style.stretch == 1 ? "wenzibg.9@2x.png" : "wenzibg@2x.png";
    }
    DrawNinePatch(painter, Picture(picture), box, style.top, style.left, style.bottom, style.right);

    // Buttons take a small asymmetric inset; text boxes take kTextInset on every side.
    const QRect textRect = button ? box.adjusted(4, 4, -5, -5)
                                  : box.adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset);
    const PreviewText text(QString::fromStdString(m_layout.EntryText(entry)), textRect.width(),
                           m_layout.TextPixelSize(entry), QString::fromStdString(style.font));
    // The clip keeps text that overflows inside its box. save and restore keep the clip and pen
    // from reaching the next entry.
    painter.save();
    painter.setClipRect(box);
    painter.setPen(ToColor(style.fontcolor));
    text.Draw(painter, textRect, m_layout.IsLeftAligned(entry) ? Qt::AlignLeft : Qt::AlignHCenter);
    painter.restore();
}

// ---- Input ----

void CBookPreviewDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout always works with the current client size, starting from the constructor's call.
    m_layout.SetClientSize(width(), height());
}

void CBookPreviewDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->position().toPoint();
    const PreviewLayout::ClickResult result = m_layout.Click(p.x(), p.y());
    // A click that hits no item is ignored: no selection and no repaint.
    if (result.item < 0) {
        return;
    }
    if (m_setup.selectNode) {
        m_setup.selectNode(result.item);
    }
    // A repaint and the usage event happen only when the click played an option. The book id is
    // sent as decimal text.
    if (result.played) {
        update();
        if (m_setup.click && m_layout.Book() != nullptr) {
            m_setup.click("btn_preview_click", std::to_string(m_layout.Book()->GetId()));
        }
    }
}

void CBookPreviewDlg::mouseMoveEvent(QMouseEvent*) {
    // The wheel goes to the focus: take it while the program is in front.
    if (window()->isActiveWindow() && !hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    }
}

void CBookPreviewDlg::wheelEvent(QWheelEvent* event) {
    // Only the vertical wheel delta is used. A repaint happens only when the layout reports a
    // change. The event is always accepted, so it never reaches the parent.
    if (m_layout.Wheel(event->angleDelta().y())) {
        update();
    }
    event->accept();
}

void CBookPreviewDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Escape, Return and Enter are consumed even when no closeRequested handler is set.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_setup.closeRequested) {
            m_setup.closeRequested();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace preview
