/*
 * Builds a whole-program test environment and drives its modal dialogs. SetUp starts a local
 * platform in a temp folder, writes the platform's public key to a PEM file, and runs
 * resource-builder through the shell to make a resource archive aimed at the platform's host, gate
 * port and announcement port. StartProgram then runs one program at a time over a given data
 * folder with that archive. ModalWatcher polls for the active modal widget and answers each new
 * one once. The free helpers combine these to log the demo account in, open a book from the book
 * list and build a small book's XML.
 */
#include "tests/e2e/ProgramFixture.h"

#include "account/ui/CLoginDlg.h"
#include "book/BookXml.h"
#include "book/CBook.h"
#include "library/ui/SyncController.h"
#include "tests/common/GuiTestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace e2e {

// Returned as is from a compile-time definition; nothing here checks that the file exists.
std::filesystem::path ProgramFixture::ResourceBuilderPath() {
    return TALELOOM_RESOURCE_BUILDER;
}

std::filesystem::path ProgramFixture::ResourcesFolder() {
    return TALELOOM_RESOURCES_DIR;
}

// Runs before any member is destroyed, so the program goes while the platform and the temp folder
// it uses still exist.
ProgramFixture::~ProgramFixture() {
    StopProgram();
}

// The temp folder comes first because the PEM file and the archive go into it, and the platform
// must be running before the command is built, because its host and ports are read from it.
bool ProgramFixture::SetUp(std::string* error) {
    m_temp = std::make_unique<testkit::TempDir>();
    m_platform = std::make_unique<testkit::PlatformFixture>();
    // On failure `error` holds whatever Start wrote, and the temp folder and platform stay
    // allocated.
    if (!m_platform->Start(error)) {
        return false;
    }
    const std::filesystem::path pem = m_temp->Path() / "public.pem";
    {
        std::ofstream out(pem, std::ios::binary);
        out << m_platform->PublicPem();
        // The stream state is checked after the write, so a file that could not be opened also
        // lands here.
        if (!out) {
            *error = "cannot write " + pem.string();
            return false;
        }
    }
    m_resourceZip = m_temp->Path() / "resource.zip";
    const std::string host = m_platform->Host();
    // The builder runs on the offscreen Qt platform so it needs no display. Paths are
    // single-quoted for the shell, while host and ports are not, and the default skin path points
    // inside the temp folder.
    const std::string command =
        "QT_QPA_PLATFORM=offscreen '" + ResourceBuilderPath().string() + "' '" +
        m_resourceZip.string() + "' '" + ResourcesFolder().string() + "' --gate " + host + ":" +
        std::to_string(m_platform->GetPorts().gate) + " --announcement " + host + ":" +
        std::to_string(m_platform->GetPorts().announcement) + " --public-pem '" + pem.string() +
        "' --default-skin '" + (m_temp->Path() / "images/preview/default.zip").string() + "'";
    // std::system returns the raw status, and any nonzero value counts as failure, including a
    // shell that could not run the builder.
    const int status = std::system(command.c_str());
    if (status != 0) {
        *error = "resource-builder failed: " + command;
        return false;
    }
    return true;
}

// The counter is pre-incremented, so the first call gives data1 and the next data2; names never
// repeat within one fixture.
std::filesystem::path ProgramFixture::NewDataFolder() {
    return m_temp->Path() / ("data" + std::to_string(++m_folders));
}

shell::TaleloomProgram&
ProgramFixture::StartProgram(const std::filesystem::path& dataFolder,
                             const std::function<void(shell::ProgramOptions&)>& adjust,
                             const std::function<void(shell::TaleloomProgram&)>& beforeStart) {
    // The previous program is destroyed before the new one is constructed, so at most one exists
    // at a time.
    StopProgram();
    shell::ProgramOptions options;
    options.dataFolder = dataFolder;
    options.resourcePath = QString::fromStdString(m_resourceZip.string());
    // `adjust` runs after these defaults and can override them. frame.resourcePath is a copy of
    // the archive path, so an adjust that changes options.resourcePath has to change
    // frame.resourcePath as well.
    options.frame.showSplash = false;
    options.frame.closeGraceMs = 10;
    options.frame.resourcePath = options.resourcePath;
    if (adjust) {
        adjust(options);
    }
    m_program = std::make_unique<shell::TaleloomProgram>(options);
    // `beforeStart` runs between construction and Start, the one point where the program exists
    // but is not yet running.
    if (beforeStart) {
        beforeStart(*m_program);
    }
    m_program->Start();
    // The reference stays valid until the next StartProgram or StopProgram call.
    return *m_program;
}

void ProgramFixture::StopProgram() {
    m_program.reset();
}

ModalWatcher::ModalWatcher() {
    // The timer also fires inside the nested loops of exec(), which is how the watcher sees a
    // modal while the code under test is blocked waiting on it.
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Look);
    m_timer.start(10);
}

ModalWatcher::~ModalWatcher() = default;

void ModalWatcher::OnLoginDialog(std::function<void(account::CLoginDlg&)> action) {
    m_loginActions.push_back(std::move(action));
}

void ModalWatcher::OnDialog(std::function<void(QDialog&)> action) {
    m_dialogActions.push_back(std::move(action));
}

void ModalWatcher::QueueAnswer(QMessageBox::StandardButton button) {
    m_answers.push_back(button);
}

// A null `title` matches any title, and an empty prefix matches every recorded box.
bool ModalWatcher::Saw(const QString& prefix, const QString* title) const {
    return std::any_of(m_boxes.begin(), m_boxes.end(), [&](const Box& box) {
        return box.text.startsWith(prefix) && (title == nullptr || box.title == *title);
    });
}

void ModalWatcher::Look() {
    // Only the topmost modal is examined on each tick; one hidden behind it is seen once it
    // becomes active.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    // A dialog is acted on only once across ticks. A destroyed dialog's QPointer turns null, so a
    // new widget at the same address is not mistaken for it.
    for (const QPointer<QWidget>& seen : m_handled) {
        if (seen == modal) {
            return;
        }
    }
    // The dialog is marked before its type is checked, so a plain dialog that had no queued action
    // is never revisited, even if an action is queued later.
    m_handled.emplace_back(modal);

    if (auto* login = qobject_cast<account::CLoginDlg*>(modal)) {
        ++m_loginDialogs;
        std::function<void(account::CLoginDlg&)> action;
        if (!m_loginActions.empty()) {
            action = std::move(m_loginActions.front());
            m_loginActions.pop_front();
        } else {
            // With no queued action, the login dialog is dismissed through its close button.
            action = [](account::CLoginDlg& dialog) { dialog.CloseButton()->click(); };
        }
        // From the dialog's own loop, so that this slot has returned and the
        // watcher can answer what the action opens.
        QPointer<account::CLoginDlg> target(login);
        // With `login` as context, the call is dropped if the dialog is destroyed before the timer
        // fires.
        QTimer::singleShot(0, login, [target, action] {
            if (target) {
                action(*target);
            }
            // One that the action left open (a login that failed where the
            // test expected success) is closed, so that the test goes on to
            // report the failure instead of waiting in the dialog.
            if (target && target->isVisible()) {
                target->reject();
            }
        });
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    // QMessageBox is itself a QDialog, so boxes are excluded here and handled by the branch below.
    if (auto* dialog = qobject_cast<QDialog*>(modal); box == nullptr && dialog != nullptr) {
        // The dialog stays marked as handled even though nothing is done to it.
        if (m_dialogActions.empty()) {
            return;
        }
        std::function<void(QDialog&)> action = std::move(m_dialogActions.front());
        m_dialogActions.pop_front();
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, dialog, [target, action] {
            if (target) {
                action(*target);
            }
        });
        return;
    }
    if (box != nullptr) {
        // The box is recorded before it is answered, so Saw finds it as soon as the click that
        // opened it returns.
        m_boxes.push_back({box->windowTitle(), box->text()});
        QAbstractButton* press = nullptr;
        // A queued answer is used only when the box has that button; otherwise it stays for a
        // later box. For example, with No queued and a box offering only OK, the default or first
        // button is pressed and No remains queued.
        if (!m_answers.empty() && box->button(m_answers.front()) != nullptr) {
            press = box->button(m_answers.front());
            m_answers.pop_front();
        } else if (box->defaultButton() != nullptr) {
            press = box->defaultButton();
        } else if (!box->buttons().isEmpty()) {
            press = box->buttons().front();
        }
        QPointer<QMessageBox> target(box);
        // Clicking from the box's own loop lets its exec() return with that button.
        QTimer::singleShot(0, box, [target, press] {
            if (target && press != nullptr) {
                press->click();
            }
        });
    }
}

// Any box or dialog the login click opens is left to the watcher.
void TypeAndLogIn(account::CLoginDlg& dialog, const std::string& account,
                  const std::string& password, bool remember, bool autoLogin) {
    dialog.AccountEdit()->setText(QString::fromStdString(account));
    dialog.PasswordEdit()->setText(QString::fromStdString(password));
    dialog.RememberBox()->setChecked(remember);
    dialog.AutoLoginBox()->setChecked(autoLogin);
    dialog.LoginButton()->click();
}

// The login action is queued before the program starts, because the first login dialog can open as
// soon as it runs. EXPECT rather than ASSERT lets the program be returned even when the login
// times out.
shell::TaleloomProgram& LogInDemo(ProgramFixture& fixture, ModalWatcher& watcher) {
    watcher.OnLoginDialog([&](account::CLoginDlg& dialog) {
        TypeAndLogIn(dialog, fixture.DemoDigits(), fixture.DemoPassword(), false, false);
    });
    shell::TaleloomProgram& program = fixture.StartProgram(fixture.NewDataFolder());
    EXPECT_TRUE(testkit::WaitFor([&] { return program.Frame().IsLoggedIn(); }, kWaitMs));
    return program;
}

// The modal action is registered before Execute because the book list runs modally inside it. The
// row whose column 1 equals `name` is selected; with several matches the last one wins, and with
// none, OK is pressed on whatever is currently selected.
void OpenBookNamed(shell::TaleloomProgram& program, const QString& name) {
    library::SyncController& sync = program.Sync();
    testkit::OnNextModal([&](QWidget&) {
        QTreeWidget* list = sync.BookList().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(1) == name) {
                list->setCurrentItem(list->topLevelItem(i));
            }
        }
        sync.BookList().OkButton()->click();
    });
    program.Frame().Execute(Command::MyBooks);
}

// Unfinished, the book holds one text item with no action set. Finished, the opening leads by
// "next" to a question item whose "select" action offers two options, each set as a branch end,
// which makes four items.
std::string ShortBookXml(std::int64_t id, const std::string& name, const std::string& opening,
                         bool finished) {
    book::CBook book(id, name, "");
    book::BookItem* start = book.CreateItem(opening, book::kItemText, 0, 0);
    book.SetFirstIndex(0);
    if (finished) {
        book::BookItem* branch = book.CreateItem("开不开门？", book::kItemText, 1, 0);
        book.SetActionType(start, book::kActionNext);
        book.SetNext(start, branch);
        book.SetActionType(branch, book::kActionSelect);
        for (int i = 0; i < 2; ++i) {
            book::BookItem* option =
                book.CreateItem(i == 0 ? "开门" : "不开", book::kItemOption, 2 + i, 0);
            book.AddSelect(branch, option);
            book.SetActionType(option, book::kActionBranchEnd);
        }
    }
    // The chapter count is 1 in both cases.
    book.SetChapterCount(1);
    return book::BookToXml(&book);
}

} // namespace e2e
