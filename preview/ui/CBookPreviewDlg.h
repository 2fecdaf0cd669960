#pragma once

#include "preview/PreviewLayout.h"
#include "preview/PreviewStyle.h"
#include "preview/SkinArchive.h"
#include "preview/SkinLoader.h"
#include "preview/ui/QtWrappedTextMeasure.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace book {
class CBook;
}
namespace ui {
class ImageSource;
}
namespace web {
class CloudFileManager;
class StyleCatalogue;
} // namespace web

namespace preview {

// The phone preview beside the story tree: a drawing of a phone whose screen
// shows the story around the editor's current node in the book's skin.
// Clicking an option plays it; the wheel scrolls and extends the path.
class CBookPreviewDlg : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        // The program's resource archive: the phone frame and the fallback
        // entries of every skin. Must outlive the window.
        const ui::ImageSource* resources = nullptr;
        // The default skin, "images/preview/default.zip" in the program's folder.
        QString defaultSkinPath;
        // The style list and the file cache for a book's own skin; without
        // them every book shows the default skin. Must outlive the window.
        const web::StyleCatalogue* styles = nullptr;
        web::CloudFileManager* files = nullptr;
        // The name of the book's style (its background template).
        std::function<std::string(const book::CBook&)> styleOf;
        // Makes an item the editor's current node and scrolls the tree to it.
        std::function<void(int item)> selectNode;
        // Usage click event (name, book id text).
        std::function<void(std::string_view, std::string_view)> click;
        // OK or Cancel (Enter, Esc): the frame hides the pane.
        std::function<void()> closeRequested;
        // How often an awaited skin download is looked at.
        int downloadPollMs = 200;
    };

    // Pictures larger than this either way are not drawn: a skin is
    // downloaded, and a huge picture would take the memory of the program.
    static constexpr int kMaxPictureSide = 4096;

    explicit CBookPreviewDlg(Setup setup, QWidget* parent = nullptr);
    ~CBookPreviewDlg() override;

    // Shows node `key` of `book` (-1 clears). Another book, or another style
    // of the same book, loads its skin.
    void ShowNode(const book::CBook* book, int key);
    // The book's alignment changed: lay out and draw again.
    void AlignmentChanged();

    const PreviewLayout& Layout() const { return m_layout; }
    const PreviewStyle& TextStyle() const { return m_textStyle; }
    const PreviewStyle& ButtonStyle() const { return m_buttonStyle; }
    // The archive the skin comes from now (the default skin's path, or a
    // downloaded one), and whether a download is awaited.
    QString SkinPath() const;
    bool IsWaitingForSkin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadSkin(const book::CBook& book);
    void OpenSkin(const std::string& path);
    void OnDownloadTick();
    const QImage& Picture(const std::string& name);
    const QImage& ResourcePicture(const char* name);
    void DrawEntry(QPainter& painter, const PreviewEntry& entry);

    Setup m_setup;
    QtWrappedTextMeasure m_measure;
    PreviewLayout m_layout{m_measure};
    SkinArchive m_skin;
    std::unique_ptr<SkinLoader> m_loader;
    PreviewStyle m_textStyle;
    PreviewStyle m_buttonStyle;
    QTimer* m_downloadTimer = nullptr;
    // Which book and style the skin is for.
    std::optional<std::int64_t> m_skinBook;
    std::string m_skinStyle;
    // Pictures decoded once per skin.
    std::map<std::string, QImage> m_pictures;
};

} // namespace preview
