#pragma once

#include "library/BookCloud.h"
#include "library/BookListDialog.h"
#include "library/LocalBookCounts.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace publishing {
class CoverPicture;
}
namespace web {
class CloudFileManager;
}

namespace library {

// The author's book list "书籍列表" in its two layouts: 0 for "打开" (id,
// name, type, style, genre, state, modification time) and 1 for "我的作品"
// (id, name, chapters, genre, characters, options, state, modification
// date; the counts from the author's newest local save of each book). It asks the server for the
// list when it opens, picks a book by double click, OK or the pop-up's "打开(&O)", and deletes one
// with "删除(&D)" under the deletion rules.
class CBookListDlg final : public QDialog, public BookListDialog {
    Q_OBJECT
public:
    // The counts that layout 1 shows for a book (chapters, characters,
    // options), or nothing when they are not known here: the row then shows
    // "—" rather than a count it does not have.
    using CountsOf = std::function<std::optional<BookCounts>(std::int64_t bookId)>;

    // `openBookId` tells which book the editor has open (-1: none);
    // `counts` gives layout 1's count columns (may be empty: none known).
    CBookListDlg(BookCloud& cloud, ui::MessageBox& messages,
                 std::function<std::int64_t()> openBookId, CountsOf counts = {},
                 QWidget* parent = nullptr);

    // BookListDialog: shows the dialog modally in selection mode.
    std::optional<std::int64_t> Choose(int layout) override;

    // Prepares the dialog for `layout` and fills it from the server (Choose
    // does this; tests call it to look at a dialog without running it).
    void Prepare(int layout);
    QTreeWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    std::int64_t ChosenId() const { return m_chosen; }
    // Beside the list, the selected book's cover from the file cache
    // (`files` must outlive the dialog; null: no cover shown).
    void SetCoverSource(web::CloudFileManager* files);
    publishing::CoverPicture* Cover() const { return m_cover; }
    // The pop-up's commands on the selected row.
    void OpenSelected();
    void DeleteSelected();

private:
    void Fill();
    std::int64_t SelectedId() const;
    void ShowMenu(const QPoint& at);
    void ShowSelectedCover();

    BookCloud& m_cloud;
    ui::MessageBox& m_messages;
    std::function<std::int64_t()> m_openBookId;
    CountsOf m_counts;
    int m_layout = 0;
    std::int64_t m_chosen = -1;
    std::vector<BookInfo> m_rows;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    publishing::CoverPicture* m_cover = nullptr;
};

} // namespace library
