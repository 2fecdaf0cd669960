#pragma once

#include "support/ui/MessageBox.h"

#include <QDialog>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace editor {
class QtGuiThread;
}
namespace services {
class CAppService;
}
namespace web {
class ImageCatalogue;
}

namespace publishing {

class CExhibitDlg;
class CoverPicture;
class CoverUpload;

// What the cover dialog needs from the program; both must outlive it.
struct CoverServices {
    services::CAppService* services = nullptr;
    web::ImageCatalogue* images = nullptr;
};

// The cover dialog "封面": shows a book's cover and replaces it with a
// picture from disk ("本地上传") or one composed in the cover maker
// ("自定义..."). For a book in the author's book list "确定" stores the new
// address on the server (`SetMyBookCover`); for a book being created the
// address is only handed back.
class CBookCoverDlg final : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        std::int64_t bookId = -1; // -1: a book being created, not on the server yet
        std::string bookName;     // the maker's first text
        std::string cover;        // current address; empty: no cover
    };
    // The largest picture from disk, in bytes and pixels.
    static constexpr std::int64_t kMaxFileBytes = 1048576;
    static constexpr int kMaxWidth = 300;
    static constexpr int kMaxHeight = 400;
    // The file chooser's filter: its patterns are separated by spaces, as
    // Qt reads them (with ";" between them nothing would match).
    static constexpr const char* kFileFilter = "所有图片(*.jpg *.jpeg *.png)";

    CBookCoverDlg(CoverServices services, ui::MessageBox& messages, Setup setup,
                  QWidget* parent = nullptr);
    ~CBookCoverDlg() override;

    // The address the dialog holds (possibly new).
    const std::string& CoverAddress() const { return m_address; }

    // "本地上传" with the file already chosen: checks it, then uploads it
    // with its 300 x 400 copy. False when it was refused (the author has
    // been told why) and nothing was sent.
    bool UploadFromDisk(const QString& path);
    bool Uploading() const;
    // "自定义...": the cover maker; its address is taken when it ends with OK.
    void OpenMaker();
    // Made by OpenMaker while it is open (tests play the author in it).
    CExhibitDlg* Maker() const { return m_maker; }

    CoverPicture* Picture() const { return m_picture; }
    QPushButton* UploadButton() const { return m_uploadButton; }
    QPushButton* MakerButton() const { return m_makerButton; }
    QPushButton* OkButton() const { return m_ok; }
    QProgressBar* Progress() const { return m_progress; }

    void accept() override;
    void reject() override;

private:
    void ChooseFile();
    void ShowAddress(const std::string& address);
    // True when the book is on the server with a different cover.
    bool Changed() const;
    // Stores the address; false when the author chose to stay.
    bool Store();
    void Show(const std::string& text);
    void SetBusy(bool busy);

    CoverServices m_services;
    ui::MessageBox& m_messages;
    Setup m_setup;
    std::string m_address;
    QTemporaryDir m_temp;
    CoverPicture* m_picture = nullptr;
    QPushButton* m_uploadButton = nullptr;
    QPushButton* m_makerButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    CExhibitDlg* m_maker = nullptr;
    std::unique_ptr<editor::QtGuiThread> m_gui;
    std::unique_ptr<CoverUpload> m_upload;
};

} // namespace publishing
