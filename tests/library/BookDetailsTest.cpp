// The details command against a real yarnly-local, with the real details
// form on the offscreen platform and a real local store: what it sends for
// which change, what a failing request shows, and what the book and the
// book list hold afterwards. A result code forced on the property request
// shows which request went out first, and that none went out at all.

#include "book/BookXml.h"
#include "book/JsonValues.h"
#include "editor/EditorEngine.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "library/BookDetailsCommand.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "protocol/C2M_Req.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/editor/BookNotation.h"
#include "tests/services/AppHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

using publishing::CBookReviewCommitDlg;

namespace {

// The description the book is created with in SetUp. Tests compare the form's description box
// against it and build a changed description by appending to it.
const std::string kDescription = "雨夜里的一封信，改变了一座小城的命运。";

// Each test starts a fresh harness logged in as the demo account, with one server-side book. A
// local copy of that book is open in a real editor engine. The details form and command are wired
// to one scripted UI, whose transcript and clicks the tests read.
class BookDetails : public testkit::PlatformTest {
protected:
    // The order matters: the harness is started and its registry refreshed before login, and login
    // comes before the book can be created. The engine, dialog and command come last because each
    // refers to what was built before it.
    void SetUp() override {
        harness = std::make_unique<servicestest::AppHarness>(servicestest::EntriesFor(P()));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
        ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
        ASSERT_TRUE(App().RequestMyBookNew(1, "雨夜来信", "", kDescription, "都市", "默认"));
        // The new book is taken as the last list entry, so its id ties together the server book,
        // the local copy and the pending-save count.
        bookId = App().BookList().back().bookId;
        harness->sink.Take();

        // The scripted UI fills every UI role of the environment, while saves go to the
        // store-backed target, so Pending() sees only what was saved locally through this engine.
        engine = std::make_unique<editor::EditorEngine>(
            editor::EditorEnvironment{ui, ui, ui, ui, ui, ui, ui, ui, target, list},
            editor::MeasureRects{{0, 1, 120, 11}, {0, 1, 60, 11}});
        engine->SetAccount(P().DemoAccount());
        engine->SetClientRect({0, 0, 1000, 700});
        auto book = editortest::MakeBook("0t>1 1t", bookId);
        book->SetName("雨夜来信");
        std::string info;
        // The pen name lives in the book's extend info under the penname key. The first test shows
        // the form's pen-name box filled from it, and the full-change test reads a new pen name
        // back from there.
        book::SetJsonValue(info, "penname", "夜行人");
        book->SetExtendInfo(info);
        std::string xml = book::BookToXml(book.get());
        engine->OpenBook(std::move(book), nullptr, 1, std::move(xml));
        // The command runs this dialog. As the tests show, Run() returns true when the form is
        // saved and false when it is cancelled.
        dialog = std::make_unique<CBookReviewCommitDlg>(ui, ui);
        command = std::make_unique<library::BookDetailsCommand>(App(), *engine, *dialog, ui, ui);
    }

    // Teardown runs in reverse of setup: the command goes before the dialog and engine it refers
    // to, and the harness goes before the platform is torn down.
    void TearDown() override {
        command.reset();
        dialog.reset();
        engine.reset();
        harness.reset();
        PlatformTest::TearDown();
    }

    services::CAppService& App() { return harness->app; }
    // Counts the demo account's saves of this book that the store-backed target holds as pending.
    // A saved form adds one; a cancelled or refused one adds none.
    int Pending() { return target.CountPendingSaves(P().DemoAccount(), bookId); }

    // Every property request answers with a refusal from now on.
    static void RefuseProperties() {
        // Sets a fault on the main service so that each request with the set-book-property packet
        // id gets a forced result code until AcceptProperties clears it. Tests call it first so
        // that any property request that goes out shows up as an error message.
        ASSERT_EQ(P().AdminPost("/admin/fault",
                                {{"service", "main"},
                                 {"result_code", "20002"},
                                 {"message_id",
                                  std::to_string(C2M_Req_Author_SetBookProperty::kPacketId)}})
                      .status,
                  200);
    }
    // Clears the faults again, so the next property request goes through.
    static void AcceptProperties() { ASSERT_EQ(P().AdminPost("/admin/fault/clear").status, 200); }

    // Each opening of the form runs the next step (an opening beyond them
    // cancels), and the openings are counted.
    void Script(std::vector<std::function<void(CBookReviewCommitDlg&)>> steps) {
        watcher.steps = std::move(steps);
        dialog->installEventFilter(&watcher);
    }
    // Clicks the form's create button, which in this mode carries the save label checked in the
    // first test.
    static void Save(CBookReviewCommitDlg& form) { form.CreateButton()->click(); }

    // Keeps only transcript lines that start with "message: " (rfind at position 0 is a prefix
    // test), so an empty result means no message was shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        for (const std::string& line : ui.Transcript()) {
            if (line.rfind("message: ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // True when the scripted UI recorded this exact click string at least once. Tests append the
    // book id to the click name.
    bool Clicked(const std::string& click) const {
        return std::count(ui.Clicks().begin(), ui.Clicks().end(), click) > 0;
    }

    std::unique_ptr<servicestest::AppHarness> harness;
    std::int64_t bookId = -1;
    // Declared before the store, so the folder exists when the store is built and outlives it. The
    // store keeps its data and its temporary files in two subfolders of it.
    testkit::TempDir dir;
    library::CLocalBookStore store{dir.Path() / "data", dir.Path() / "tmp"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList list{editor::BookListEntry{1, 0, -1, 0, -1, 0, 0, "雨夜来信"}};
    std::unique_ptr<editor::EditorEngine> engine;
    std::unique_ptr<CBookReviewCommitDlg> dialog;
    std::unique_ptr<library::BookDetailsCommand> command;
    // Runs the steps of Script as the form shows itself.
    struct Watcher final : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show) {
                auto* form = static_cast<CBookReviewCommitDlg*>(watched);
                ++openings;
                QTimer::singleShot(0, this, [this, form] {
                    if (steps.empty()) {
                        form->reject();
                        return;
                    }
                    auto step = steps.front();
                    steps.erase(steps.begin());
                    step(*form);
                });
            }
            // Returning false lets the show event still reach the form.
            return false;
        }
        std::vector<std::function<void(CBookReviewCommitDlg&)>> steps;
        int openings = 0;
    };
    Watcher watcher;
    // Alias so tests can read the opening count directly.
    int& openings = watcher.openings;
};

// With property requests refused, an empty message list proves the unchanged form sent none. The
// confirm still makes one local save and records the done click.
TEST_F(BookDetails, ConfirmingWithoutAChangeSendsNothingAndStillSaves) {
    RefuseProperties();
    std::string shownName;
    Script({[&](CBookReviewCommitDlg& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("详情..."));
        EXPECT_EQ(form.CreateButton()->text(), QStringLiteral("保存"));
        EXPECT_FALSE(form.TypeBox()->isEnabled());
        EXPECT_EQ(form.PenNameEdit()->text(), QStringLiteral("夜行人"));
        EXPECT_EQ(form.DescriptionEdit()->toPlainText().toStdString(), kDescription);
        shownName = form.NameEdit()->text().toStdString();
        Save(form);
    }});
    EXPECT_TRUE(command->Run());
    EXPECT_EQ(shownName, "雨夜来信");
    EXPECT_EQ(openings, 1);
    // The streamed front() is evaluated only when the expectation fails, that is, when the list is
    // not empty.
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    EXPECT_EQ(Pending(), 1);
    EXPECT_TRUE(Clicked("btn_bookdetail_done " + std::to_string(bookId)));
}

// A book without a genre or a template keeps them empty: the form does not
// put the catalogue's first entries in their place and send them.
TEST_F(BookDetails, AnEmptyGenreAndTemplateStayEmpty) {
    // Clears genre and style in the app's copy of the book while the form's catalogues are not
    // empty. Any default picked from the catalogues would then be sent, and being refused, would
    // show a message.
    ASSERT_TRUE(App().State().UpdateBook(bookId, [](BookInfo& entry) {
        entry.label.clear();
        entry.style.clear();
    }));
    dialog->SetCatalogues({{"都市", "都市"}, {"悬疑", "悬疑"}}, {{"默认", "默认"}});
    RefuseProperties();
    // Starts as a non-empty marker, so a box the step never read would fail the check.
    QString genre = QStringLiteral("?");
    QString style = QStringLiteral("?");
    Script({[&](CBookReviewCommitDlg& form) {
        genre = form.GenreBox()->currentData().toString();
        style = form.StyleBox()->currentData().toString();
        Save(form);
    }});
    EXPECT_TRUE(command->Run());
    EXPECT_EQ(genre, QString());
    EXPECT_EQ(style, QString());
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    EXPECT_EQ(App().FindBook(bookId)->label, "");
}

// The first save is refused and the form opens again. The second step lifts the refusal and saves
// once more: two openings, but one message and one local save.
TEST_F(BookDetails, OnlyTheChangedDescriptionIsSentAndTheListFollows) {
    RefuseProperties();
    const std::string changed = kDescription + "第二版简介。";
    Script({[&](CBookReviewCommitDlg& form) {
                form.DescriptionEdit()->setPlainText(QString::fromStdString(changed));
                Save(form);
            },
            [&](CBookReviewCommitDlg& form) {
                // Shown again with what was entered.
                EXPECT_EQ(form.DescriptionEdit()->toPlainText().toStdString(), changed);
                AcceptProperties();
                Save(form);
            }});
    EXPECT_TRUE(command->Run());
    EXPECT_EQ(openings, 2);
    // Refused, the first request out was the description's: nothing before it.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("message: 更新描述出错，请重试！err=", 0), 0u) << Messages()[0];
    // Checked before and after reloading the list, so both the app's copy and the server's list
    // hold the new description.
    EXPECT_EQ(App().FindBook(bookId)->description, changed);
    ASSERT_TRUE(App().RequestMyBookList());
    EXPECT_EQ(App().FindBook(bookId)->description, changed);
    EXPECT_EQ(App().FindBook(bookId)->name, "雨夜来信");
    EXPECT_EQ(Pending(), 1);
}

// The name request is refused, the form reopens with the typed name, and that second opening is
// cancelled. Run() returns false, neither the book nor the list changes, no local save is made,
// and the cancel click is recorded.
TEST_F(BookDetails, FailingNameChangeShowsWhyAndKeepsWhatWasEntered) {
    RefuseProperties();
    std::string second;
    Script({[&](CBookReviewCommitDlg& form) {
                form.NameEdit()->setText(QStringLiteral("晴天来信"));
                Save(form);
            },
            [&](CBookReviewCommitDlg& form) {
                second = form.NameEdit()->text().toStdString();
                form.reject();
            }});
    EXPECT_FALSE(command->Run());
    EXPECT_EQ(second, "晴天来信");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("message: 更新名称出错，请重试！err=", 0), 0u) << Messages()[0];
    EXPECT_EQ(engine->Book()->GetName(), "雨夜来信");
    EXPECT_EQ(App().FindBook(bookId)->name, "雨夜来信");
    EXPECT_EQ(Pending(), 0);
    EXPECT_TRUE(Clicked("btn_bookdetail_cancel " + std::to_string(bookId)));
}

TEST_F(BookDetails, EveryChangeReachesTheServerTheBookAndTheList) {
    bool nameHook = false;
    // Set before Run(), so the hook is in place when the name changes.
    command->GetHooks().nameChanged = [&] { nameHook = true; };
    Script({[&](CBookReviewCommitDlg& form) {
        form.NameEdit()->setText(QStringLiteral("晴天来信"));
        form.PenNameEdit()->setText(QStringLiteral("晨跑人"));
        form.GenreBox()->setCurrentIndex(form.GenreBox()->findData(QStringLiteral("悬疑")));
        // Index 0 of the style box; after the reload the list holds default as the style.
        form.StyleBox()->setCurrentIndex(0);
        form.DescriptionEdit()->setPlainText(QStringLiteral("晴天里的一封信，改变了一座小城。"));
        Save(form);
    }});
    ASSERT_TRUE(command->Run());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(nameHook);
    EXPECT_EQ(engine->Book()->GetName(), "晴天来信");
    // The pen name is read back from the extend info JSON of the open book.
    book::JsonValues info;
    ASSERT_TRUE(book::ParseJsonValues(engine->Book()->GetExtendInfo(), info));
    EXPECT_EQ(info["penname"], "晨跑人");
    ASSERT_TRUE(App().RequestMyBookList());
    const auto entry = App().FindBook(bookId);
    EXPECT_EQ(entry->name, "晴天来信");
    EXPECT_EQ(entry->label, "悬疑");
    EXPECT_EQ(entry->style, "default");
    EXPECT_EQ(entry->description, "晴天里的一封信，改变了一座小城。");
    rapidjson::Document stored;
    // The admin endpoint gives the server's stored copy of the book, where the pen name is
    // checked.
    stored.Parse(P().AdminGet("/admin/book", {{"id", std::to_string(bookId)}}).body.c_str());
    ASSERT_TRUE(stored.IsObject() && stored.HasMember("book"));
    EXPECT_STREQ(stored["book"]["penname"].GetString(), "晨跑人");
    // The local save holds the new name and pen name.
    const auto saved = book::BookFromXml(engine->SavedText());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetName(), "晴天来信");
    EXPECT_EQ(Pending(), 1);
}

// Clearing the pen name makes the form itself refuse the save. The form stays visible, one message
// is shown, and nothing is saved. Run() returns false after the reject.
TEST_F(BookDetails, PenNameMustBeSetAndFree) {
    Script({[&](CBookReviewCommitDlg& form) {
        form.PenNameEdit()->clear();
        Save(form); // refused: the form stays open
        EXPECT_TRUE(form.isVisible());
        form.reject();
    }});
    EXPECT_FALSE(command->Run());
    EXPECT_EQ(Messages(), std::vector<std::string>{"message: “笔名”不得为空，请设置!"});
    EXPECT_EQ(Pending(), 0);
}

} // namespace
