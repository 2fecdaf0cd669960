#pragma once

#include "publishing/CoverLayout.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace editor {
class QtGuiThread;
}
namespace web {
class CloudFileManager;
class ImageCatalogue;
} // namespace web

namespace publishing {

class CoverCanvas;
class CoverPicture;
class CoverUpload;

// The cover maker "封面设置": a background and a portrait from the platform's
// picture catalogue, lines of lettering with their own font, size, weight,
// slant, direction and colour, dragged into place on a 300 x 400 canvas.
// "完成" renders the cover to JPEG and uploads it with a 210 x 280 copy (the
// copy first) under one file id, which becomes the cover address.
class CExhibitDlg final : public QDialog {
    Q_OBJECT
public:
    enum class Tab { Backgrounds, Portraits };
    static constexpr int kPageSize = 9;

    // Everything given must outlive the dialog. `bookName` (may be empty)
    // becomes the first text item.
    CExhibitDlg(web::CloudFileManager& files, web::ImageCatalogue& images, ui::MessageBox& messages,
                const std::string& bookName, QWidget* parent = nullptr);
    ~CExhibitDlg() override;

    // The address of the uploaded cover once the dialog ended with OK.
    const std::string& CoverAddress() const { return m_address; }

    CoverLayout& Layout() { return m_layout; }
    CoverCanvas* Canvas() const { return m_canvas; }
    Tab CurrentTab() const { return m_tab; }
    void ShowTab(Tab tab);
    int Page() const;
    void ShowPage(int page);
    // The thumbnail buttons in their places (row by row).
    CoverPicture* Thumbnail(int slot) const { return m_thumbnails[static_cast<std::size_t>(slot)]; }
    // A click on the thumbnail in `slot` of the current page.
    void ChooseThumbnail(int slot);

    QLineEdit* TextEdit() const { return m_textEdit; }
    QPushButton* AddButton() const { return m_add; }
    QTreeWidget* TextList() const { return m_list; }
    QLineEdit* FontNameEdit() const { return m_fontName; }
    QLineEdit* FontSizeEdit() const { return m_fontSize; }
    QCheckBox* BoldBox() const { return m_bold; }
    QCheckBox* ItalicBox() const { return m_italic; }
    QCheckBox* VerticalBox() const { return m_vertical; }
    QPushButton* FontButton() const { return m_fontButton; }
    QPushButton* ColourButton() const { return m_colourButton; }
    QPushButton* ZoomInButton() const { return m_zoomIn; }
    QPushButton* ZoomOutButton() const { return m_zoomOut; }
    QLabel* ZoomLabel() const { return m_zoomLabel; }
    QPushButton* RemovePortraitButton() const { return m_removePortrait; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QLabel* PageLabel() const { return m_pageLabel; }
    QPushButton* FinishButton() const { return m_finish; }
    QPushButton* TabButton(Tab tab) const;
    QProgressBar* Progress() const { return m_progress; }

    // The selected item takes this font (what the font dialog returned), or
    // this colour (what the colour dialog returned).
    void ApplyFont(const QFont& font);
    void ApplyColour(const QColor& colour);
    // The popup menu of a selected text row, and the portrait's.
    QMenu* TextMenu() const { return m_textMenu; }
    QMenu* PortraitMenu() const { return m_portraitMenu; }
    // The input dialog on the item's text.
    void EditText(int index);

    // "完成": render, copy, upload; the dialog ends with OK once the upload
    // succeeded. False when it stopped before the upload started.
    bool Finish();
    bool Uploading() const;

    void reject() override;

private:
    void BuildWidgets();
    void FillThumbnails();
    void FillList();
    void UpdatePanel();
    void Remeasure(int index);
    void ChooseFont();
    void ChooseColour();
    void RemoveSelectedText();
    void RemovePortrait();
    void OnRightRelease(QPoint at);
    // Fetches the full pictures of the background and portrait into the
    // cache and hands them to the canvas once there; `retry` asks again for
    // one whose download failed.
    void LookAtPictures(bool retry);
    QImage CachedPicture(const std::string& fid);
    void Show(const std::string& text);
    void OnUploaded(bool ok, const std::string& error, const std::string& fid);

    web::CloudFileManager& m_files;
    web::ImageCatalogue& m_images;
    ui::MessageBox& m_messages;
    CoverLayout m_layout;
    Tab m_tab = Tab::Backgrounds;
    std::array<int, 2> m_pages{0, 0};
    std::string m_address;
    std::string m_shownBackground;
    std::string m_shownPortrait;
    QImage m_portraitImage;
    QTemporaryDir m_temp;
    std::string m_copyPath;
    std::string m_fullPath;

    CoverCanvas* m_canvas = nullptr;
    std::array<CoverPicture*, kPageSize> m_thumbnails{};
    QPushButton* m_backgroundsTab = nullptr;
    QPushButton* m_portraitsTab = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLineEdit* m_textEdit = nullptr;
    QPushButton* m_add = nullptr;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_fontName = nullptr;
    QLineEdit* m_fontSize = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QCheckBox* m_vertical = nullptr;
    QPushButton* m_fontButton = nullptr;
    QPushButton* m_colourButton = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_zoomOut = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QPushButton* m_removePortrait = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QMenu* m_textMenu = nullptr;
    QMenu* m_portraitMenu = nullptr;
    QTimer* m_pictureTimer = nullptr;
    std::unique_ptr<editor::QtGuiThread> m_gui;
    std::unique_ptr<CoverUpload> m_upload;
};

} // namespace publishing
