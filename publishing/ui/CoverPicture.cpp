/*
 * Shows the small copy of a cover from the cloud file cache. ShowCover strips a trailing "_1" from
 * the address, queues the download when it is not cached, looks once and then polls with a timer.
 * Look stops the timer once the status leaves queued or running, and either shows the decoded
 * picture or marks a failure. A press after a failure calls ShowCover again instead of emitting
 * clicked. m_fid and m_failed carry the state between these calls.
 */
#include "publishing/ui/CoverPicture.h"

#include "web/CloudFileManager.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

namespace publishing {

namespace {

// The small copy of a cover is 210 x 280; anything far larger is not ours.
constexpr int kMaxSide = 4096;
// The copy number passed in every status, queue and path call to the cache.
constexpr int kSmallCopy = 1;

} // namespace

CoverPicture::CoverPicture(QWidget* parent) : QLabel(QStringLiteral("暂无封面"), parent) {
    setObjectName(QStringLiteral("cover1081"));
    setAlignment(Qt::AlignCenter);
    setMinimumSize(105, 140);
    m_timer = new QTimer(this);
    // The default wait between two looks is 200 ms; SetPollMs changes it.
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &CoverPicture::Look);
}

void CoverPicture::SetPollMs(int ms) {
    m_timer->setInterval(ms);
}

void CoverPicture::ShowCover(const std::string& address) {
    // Any earlier poll is stopped and the old picture cleared, so a previous cover never stays on
    // screen.
    m_timer->stop();
    m_failed = false;
    setPixmap(QPixmap());
    if (address.empty()) {
        m_fid.clear();
        setText(QStringLiteral("暂无封面"));
        return;
    }
    // The address names the upload; its small copy is the file "_1".
    m_fid = address;
    // For example "abc_1" becomes "abc" and "abc" stays as it is; the bare string "_1" is kept
    // whole because its length is not above 2.
    if (m_fid.size() > 2 && m_fid.compare(m_fid.size() - 2, 2, "_1") == 0) {
        m_fid.resize(m_fid.size() - 2);
    }
    if (m_files == nullptr) {
        setText(QString::fromStdString(m_fid + "_1"));
        return;
    }
    // A cached copy is not queued again.
    if (m_files->GetStatus(m_fid, kSmallCopy) != web::kDownloadCached) {
        m_files->Enqueue(m_fid, kSmallCopy);
    }
    setText(QStringLiteral("等待下载..."));
    // Looking at once shows a cached picture without waiting; the timer starts only when the
    // picture is neither shown nor failed.
    Look();
    if (!m_failed && pixmap().isNull()) {
        m_timer->start();
    }
}

void CoverPicture::Look() {
    if (m_files == nullptr || m_fid.empty()) {
        m_timer->stop();
        return;
    }
    const int status = m_files->GetStatus(m_fid, kSmallCopy);
    // A queued or running download keeps the timer going for another look.
    if (status == web::kDownloadQueued || status == web::kDownloadRunning) {
        return;
    }
    m_timer->stop();
    QImageReader reader(QString::fromStdString(m_files->GetLocalPath(m_fid, kSmallCopy)));
    const QSize size = reader.size();
    QImage image;
    // The size is read before decoding, so a file larger than kMaxSide on a side is never decoded;
    // any status other than cached also ends as a failure.
    if (status == web::kDownloadCached && size.isValid() && size.width() <= kMaxSide &&
        size.height() <= kMaxSide && reader.read(&image)) {
        // The picture is scaled to the label's 105 x 140 minimum, keeping its aspect ratio.
        setPixmap(QPixmap::fromImage(image).scaled(minimumSize(), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
        return;
    }
    m_failed = true;
    setText(QStringLiteral("重试..."));
}

void CoverPicture::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    // After a failure, a press of any button asks again and emits nothing.
    if (m_failed && !m_fid.empty()) {
        ShowCover(m_fid);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

} // namespace publishing
