/*
 * Installs the story view's search, replace and tree-picture export commands on the frame. The
 * export runs as a loop: pick a folder, build a file prefix from the book's name, export the
 * pictures under a progress dialog, then report success or offer another folder after a failure.
 */
#include "shell/ui/TreeCommands.h"

#include "editor/EditorEnvironment.h"
#include "editor/ui/CSearchReplaceDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "shell/ui/CMainFrame.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>

namespace shell {

namespace {

// Ends when the folder choice is cancelled, no book is open, the export succeeds, or the author
// declines to retry.
void ExportTree(CMainFrame& frame, editor::CTaleloomView& view, ui::MessageBox& messages,
                const FolderChooser& chooseFolder) {
    for (;;) {
        // A set chooser replaces the folder dialog; an empty result counts as cancelling.
        const QString folder =
            chooseFolder
                ? chooseFolder()
                : QFileDialog::getExistingDirectory(&frame, QStringLiteral("请选择目录..."),
                                                    QString(), QFileDialog::ShowDirsOnly);
        // The book is read again each round, so a book closed meanwhile ends the loop.
        const book::CBook* book = view.Engine().Book();
        if (folder.isEmpty() || book == nullptr) {
            return;
        }
        const QString target = TreePicturePrefix(folder, QString::fromStdString(book->GetName()));
        const std::string shown = QDir::toNativeSeparators(target).toStdString();
        // A large tree takes a while: the author sees how far it has got.
        QProgressDialog progress(QStringLiteral("正在导出预览图..."), QString(), 0, 1, &frame);
        progress.setWindowTitle(QString::fromUtf8(editor::kEditorCaption));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        const bool written =
            view.ExportTreePictures(target, nullptr, [&progress](int done, int total) {
                progress.setMaximum(total);
                progress.setValue(done);
                progress.setLabelText(
                    QStringLiteral("正在导出预览图... %1/%2").arg(done).arg(total));
            });
        // Hides the progress window before the result message opens.
        progress.reset();
        if (written) {
            messages.Show("导出预览图<" + shown + ">成功！", editor::kEditorCaption, ui::Icon::None,
                          ui::Buttons::Ok);
            return;
        }
        if (messages.Show("导出预览图<" + shown + ">失败！是否重新选择目录？",
                          editor::kEditorCaption, ui::Icon::Question,
                          ui::Buttons::YesNo) != ui::Answer::Yes) {
            return;
        }
    }
}

} // namespace

// Slashes and NULs in the name become "_" so it stays a single name inside the folder, e.g. "out"
// and "a/b" give "out/a_b".
QString TreePicturePrefix(const QString& folder, const QString& bookName) {
    QString name = bookName;
    name.replace(QChar('/'), QChar('_')).replace(QChar(u'\0'), QChar('_'));
    QString prefix = folder;
    if (!prefix.endsWith(QChar('/'))) {
        prefix += QChar('/');
    }
    return prefix + name;
}

// The dialog is a child of the frame; frame, view and messages are captured by reference, so they
// must outlive the handlers.
editor::CSearchReplaceDlg* InstallTreeCommands(CMainFrame& frame, editor::CTaleloomView& view,
                                               ui::MessageBox& messages, ui::ClickRecorder& clicks,
                                               FolderChooser chooseFolder) {
    auto* search = new editor::CSearchReplaceDlg({view, messages, clicks}, &frame);
    search->hide();
    frame.SetHandler(Command::Find, [search] { search->ShowFind(); });
    frame.SetHandler(Command::Replace, [search] { search->ShowReplace(); });
    frame.SetHandler(Command::ExportTreePicture,
                     [&frame, &view, &messages, choose = std::move(chooseFolder)] {
                         ExportTree(frame, view, messages, choose);
                     });
    return search;
}

} // namespace shell
