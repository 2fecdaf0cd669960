/*
 * Runs the cover window. It shows the current cover address and lets the author upload a local JPG
 * or PNG through CoverUpload, or take a cover from the CExhibitDlg maker. "确定" stores the address
 * through the app service. m_address holds the chosen cover, and Changed compares it with the
 * address in the service's book entry. Uploads run asynchronously: SetBusy disables every button,
 * accept and reject ignore input while an upload runs, and the completion callback re-enables the
 * buttons and shows the new file id.
 */
#include "publishing/ui/CBookCoverDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/ui/QtGuiThread.h"
#include "publishing/CoverFileCheck.h"
#include "publishing/CoverUpload.h"
#include "publishing/ui/CExhibitDlg.h"
#include "publishing/ui/CoverPicture.h"
#include "publishing/ui/DialogText.h"
#include "services/CAppService.h"
#include "web/CloudFileManager.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace publishing {

// m_upload is handed the GUI-thread object, which must already exist when m_upload is built.
CBookCoverDlg::CBookCoverDlg(CoverServices services, ui::MessageBox& messages, Setup setup,
                             QWidget* parent)
    : QDialog(parent), m_services(services), m_messages(messages), m_setup(std::move(setup)),
      m_address(m_setup.cover), m_gui(std::make_unique<editor::QtGuiThread>(this)),
      m_upload(std::make_unique<CoverUpload>(m_services.services->Files(), *m_gui)) {
    setWindowTitle(QStringLiteral("封面"));
    m_picture = new CoverPicture(this);
    m_picture->setObjectName(QStringLiteral("picture1021"));
    m_picture->SetSource(&m_services.services->Files());
    m_picture->setFixedSize(150, 200);
    m_picture->setFrameShape(QFrame::StyledPanel);
    auto* size = new QLabel(QStringLiteral("(300x400)"), this);
    auto* bytes = new QLabel(QStringLiteral("<=1MB"), this);
    m_uploadButton = new QPushButton(QStringLiteral("本地上传"), this);
    m_uploadButton->setObjectName(QStringLiteral("button1086"));
    // Only "确定" is the default button, so Enter never starts an upload or opens the maker.
    m_uploadButton->setAutoDefault(false);
    m_makerButton = new QPushButton(QStringLiteral("自定义..."), this);
    m_makerButton->setObjectName(QStringLiteral("button1089"));
    m_makerButton->setAutoDefault(false);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("button1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("button2"));

    auto* side = new QVBoxLayout;
    side->addWidget(size);
    side->addWidget(bytes);
    side->addStretch(1);
    side->addWidget(m_uploadButton);
    side->addWidget(m_makerButton);
    auto* top = new QHBoxLayout;
    top->addWidget(m_picture);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_uploadButton, &QPushButton::clicked, this, &CBookCoverDlg::ChooseFile);
    connect(m_makerButton, &QPushButton::clicked, this, &CBookCoverDlg::OpenMaker);
    connect(m_ok, &QPushButton::clicked, this, &CBookCoverDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CBookCoverDlg::reject);
    ShowAddress(m_address);
    // The window is sized before it is centred, so the centring uses its final size.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
}

CBookCoverDlg::~CBookCoverDlg() {
    // Releasing the upload in the destructor body ends it before m_gui and the child widgets that
    // its callbacks touch are destroyed.
    m_upload.reset();
}

void CBookCoverDlg::ShowAddress(const std::string& address) {
    m_picture->ShowCover(address);
}

void CBookCoverDlg::Show(const std::string& text) {
    m_messages.Show(text, editor::kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
}

bool CBookCoverDlg::Uploading() const {
    return m_upload->Busy();
}

void CBookCoverDlg::SetBusy(bool busy) {
    m_progress->setValue(0);
    m_progress->setVisible(busy);
    // "取消" is disabled as well; Esc and the close box are stopped by reject's own check.
    for (QPushButton* button : {m_uploadButton, m_makerButton, m_ok, m_cancel}) {
        button->setEnabled(!busy);
    }
}

void CBookCoverDlg::ChooseFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("本地上传"), QString(),
                                                      QString::fromUtf8(kFileFilter));
    // A cancelled file dialog returns an empty path.
    if (!path.isEmpty()) {
        (void)UploadFromDisk(path);
    }
}

bool CBookCoverDlg::UploadFromDisk(const QString& path) {
    // Only one upload runs at a time.
    if (Uploading()) {
        return false;
    }
    const std::string shown = path.toStdString();
    const std::string openFailed = "打开图片" + shown + "失败，请重试！";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Show(openFailed);
        return false;
    }
    // Outside input: judged by its bytes, its size and its header before
    // anything decodes it.
    const QByteArray head = file.peek(16);
    // peek leaves the file position at 0, so the header reader below starts at the beginning.
    const PictureKind kind = CoverFileCheck::Kind(std::string_view(head.constData(), head.size()));
    if (kind == PictureKind::Other) {
        Show("上传文件不符合：只能上传JPG或PNG格式的图片，请重新上传！");
        return false;
    }
    const char* format = kind == PictureKind::Jpeg ? "jpeg" : "png";
    // The picture's size from its header first, then the file's, and only
    // then the bytes, never more of them than the limit allows.
    QSize size;
    {
        // This reader gets only the picture's size from the header, without decoding the image. It
        // goes out of scope before the seek below.
        QImageReader header(&file, format);
        size = header.size();
    }
    if (!size.isValid()) {
        Show(openFailed);
        return false;
    }
    // A picture larger than the limits is refused. A smaller one is accepted and stretched later.
    if (size.width() > kMaxWidth || size.height() > kMaxHeight) {
        Show("上传文件不符合：宽300像素，高400像素，分辨率72像素，请重新上传！");
        return false;
    }
    constexpr const char* kTooBig = "上传文件不符合：文件大小不超过1MB，请重新上传！";
    if (file.size() > kMaxFileBytes) {
        Show(kTooBig);
        return false;
    }
    // The header reader may have moved the position, so reading must restart at the beginning.
    if (!file.seek(0)) {
        Show(openFailed);
        return false;
    }
    // Reading at most one byte over the limit catches a file that grew after the size check,
    // without reading all of it.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        Show(kTooBig);
        return false;
    }
    // A short read, or bytes that CoverFileCheck does not find complete, counts as a failure to
    // open.
    if (bytes.size() != file.size() ||
        !CoverFileCheck::IsComplete(std::string_view(bytes.constData(), bytes.size()), kind)) {
        Show(openFailed);
        return false;
    }
    // The image is decoded from the bytes already checked, not from the file again.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage loaded;
    if (!reader.read(&loaded) || loaded.isNull()) {
        Show(openFailed);
        return false;
    }
    // JPEG has no transparency: a PNG's clear parts go white.
    QImage opaque(loaded.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, loaded);
    }
    // The result is stretched to exactly kMaxWidth by kMaxHeight, ignoring the aspect ratio. For
    // example, a picture half the limits in each direction is doubled.
    const QImage copy =
        opaque.scaled(kMaxWidth, kMaxHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Two files are written: the scaled copy and the full-size opaque picture. If the temporary
    // directory is unusable, the paths are empty and the upload is refused.
    const std::string copyPath =
        m_temp.isValid() ? m_temp.filePath(QStringLiteral("upload.jpg")).toStdString() : "";
    const std::string fullPath =
        m_temp.isValid() ? m_temp.filePath(QStringLiteral("upload_1.jpg")).toStdString() : "";
    if (copyPath.empty() || !copy.save(Q(copyPath), "JPG", 92) ||
        !opaque.save(Q(fullPath), "JPG", 92)) {
        Show(openFailed);
        return false;
    }
    SetBusy(true);
    // The callbacks capture this, and the paths by value, because they run after this call has
    // returned.
    m_upload->Start(
        {copyPath, fullPath}, [this](int percent) { m_progress->setValue(percent); },
        [this, copyPath, fullPath](const core::ServiceResult& result, const std::string& fid) {
            SetBusy(false);
            if (!result) {
                Show("上传图片失败，请重试！ 错误原因：" + result.error);
                return;
            }
            web::CloudFileManager& files = m_services.services->Files();
            (void)files.AddToCache(fid, 0, copyPath);
            (void)files.AddToCache(fid, 1, fullPath);
            QFile::remove(Q(copyPath));
            QFile::remove(Q(fullPath));
            // The new file id becomes the address, which Changed then compares with the book's
            // entry.
            m_address = fid;
            ShowAddress(m_address);
        });
    return true;
}

void CBookCoverDlg::OpenMaker() {
    // The maker is not opened while an upload runs or when there is no image service.
    if (Uploading() || m_services.images == nullptr) {
        return;
    }
    CExhibitDlg maker(m_services.services->Files(), *m_services.images, m_messages,
                      m_setup.bookName, this);
    // m_maker points at the stack dialog only while exec runs.
    m_maker = &maker;
    const int code = maker.exec();
    m_maker = nullptr;
    // An empty address from the maker leaves the current cover as it is.
    if (code == QDialog::Accepted && !maker.CoverAddress().empty()) {
        m_address = maker.CoverAddress();
        ShowAddress(m_address);
    }
}

bool CBookCoverDlg::Changed() const {
    // With no book id there is never anything to store, so Store succeeds without calling the
    // service.
    if (m_setup.bookId < 0) {
        return false;
    }
    const std::optional<BookInfo> entry = m_services.services->FindBook(m_setup.bookId);
    // A book missing from the service counts as unchanged.
    return entry && entry->cover != m_address;
}

bool CBookCoverDlg::Store() {
    // After each retried failure Changed is checked again. The loop ends with true on success or
    // once nothing differs, and with false when the author declines to retry.
    while (Changed()) {
        const core::ServiceResult result =
            m_services.services->SetMyBookCover(m_setup.bookId, m_address);
        if (result) {
            Show("设置封面成功！");
            return true;
        }
        if (m_messages.Show("设置图片失败，失败原因：" + result.error + ",重试？",
                            editor::kEditorCaption, ui::Icon::Question,
                            ui::Buttons::OkCancel) != ui::Answer::Ok) {
            return false;
        }
    }
    return true;
}

void CBookCoverDlg::accept() {
    if (Uploading()) {
        return;
    }
    // The window stays open when storing fails and the author declines to retry.
    if (Store()) {
        QDialog::accept();
    }
}

void CBookCoverDlg::reject() {
    if (Uploading()) {
        return;
    }
    if (!Changed()) {
        // With nothing changed, closing still ends the window as accepted.
        QDialog::accept();
        return;
    }
    if (m_messages.Show("当前设置的图片没有保存，是否保存？", editor::kEditorCaption,
                        ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::No) {
        QDialog::reject();
        return;
    }
    // Any answer other than No saves through accept, which may still keep the window open.
    accept();
}

} // namespace publishing
