#pragma once

#include <QLabel>
#include <string>

class QTimer;

namespace web {
class CloudFileManager;
}

namespace publishing {

// The book's cover in the create, details and submit forms: the small copy
// of the cover (the file "_1" of its upload) from the file cache. It reads
// "暂无封面" without a cover, "等待下载..." while the picture downloads and
// "重试..." after a failure, when a click asks again. Without a file cache
// the address is shown as text.
class CoverPicture : public QLabel {
    Q_OBJECT
public:
    explicit CoverPicture(QWidget* parent = nullptr);

    // `files` must outlive the widget (null: addresses shown as text).
    void SetSource(web::CloudFileManager* files) { m_files = files; }
    // The cover at `address`; "_1" is appended unless it holds it.
    void ShowCover(const std::string& address);
    // Tests shorten the wait between two looks at the download.
    void SetPollMs(int ms);

signals:
    // A left click that did not ask for the picture again.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Look();

    web::CloudFileManager* m_files = nullptr;
    QTimer* m_timer = nullptr;
    std::string m_fid;
    bool m_failed = false;
};

} // namespace publishing
