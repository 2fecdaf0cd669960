// The signing application in the whole program against a real
// yarnly-local: a book the signing check refuses, an application that
// reaches the editors' side with the next cloud save of the book, and the
// signing button following the sign state the editors set there.

#include "account/ui/CLoginDlg.h"
#include "book/JsonValues.h"
#include "editor/ui/CTaleloomView.h"
#include "library/ui/CBookListDlg.h"
#include "library/ui/SyncController.h"
#include "publishing/ui/CApplySignDlg.h"
#include "publishing/ui/CBookOutlineDlg.h"
#include "publishing/ui/CBookReviewResultDlg.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/ReviewFeatures.h"
#include "shell/ui/SigningFeatures.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <rapidjson/document.h>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using e2e::kWaitMs;

constexpr const char* kOpening = "雨夜里有人敲门，门外站着一个浑身湿透的陌生人。";

// The signing button as the toolbar draws it: caption, normal picture and
// whether it is disabled.
std::tuple<std::string, std::string, bool> ToolbarSignButton(shell::TaleloomProgram& program) {
    // The button is looked up by the command's integer id; an empty tuple comes back when the
    // toolbar has no such button, so the comparisons below fail instead of dereferencing null.
    const shell::ToolbarButton* button =
        program.Frame().Toolbar().Model().Find(ToInt(Command::ApplySigning));
    if (button == nullptr) {
        return {};
    }
    // The toolbar's picture is the look's base picture with "_normal.png" appended, and its
    // disabled flag is the inverse of whether the command is enabled, as the checks below expect.
    return {button->caption, button->pictures[0], button->disabled};
}

// Chinese text arrives as an input method commits it.
void Commit(QWidget* widget, const QString& text) {
    // The event carries only a commit string and is delivered synchronously through sendEvent, so
    // the text enters through the widget's input-method path rather than through key presses.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Each dialog of the application gets the next action, from its own event
// loop; one without an action, or left open by it, is closed.
class Dialogs {
public:
    // Hooks the signing features before each dialog runs: the class name is recorded, then the
    // next queued action is taken. The action is deferred with a zero-delay timer so that it runs
    // inside the dialog's own event loop. The dialog is the timer's context, and the QPointer
    // guards against the dialog being deleted during the action. A dialog still visible afterwards
    // is rejected, so its exec returns and the test cannot hang. It is reported as a failure only
    // when it had an action.
    explicit Dialogs(shell::SigningFeatures& signing) {
        signing.SetBeforeDialog([this](QWidget& dialog) {
            seen.push_back(dialog.metaObject()->className());
            std::function<void(QWidget&)> action;
            if (!actions.empty()) {
                action = std::move(actions.front());
                actions.pop_front();
            }
            QPointer<QWidget> target(&dialog);
            QTimer::singleShot(0, &dialog, [target, action] {
                if (target && action) {
                    action(*target);
                }
                if (target && target->isVisible()) {
                    if (action) {
                        ADD_FAILURE() << "left open: " << target->metaObject()->className();
                    }
                    // Every dialog passed to the hook is treated as a QDialog.
                    static_cast<QDialog*>(target.data())->reject();
                }
            });
        });
    }
    // Actions are consumed front first, one per dialog, so their order must match the order in
    // which the program opens dialogs.
    std::deque<std::function<void(QWidget&)>> actions;
    // Qualified class names in the order shown, for example "publishing::CBookOutlineDlg".
    std::vector<std::string> seen;
};

// The applications listed on the editors' side for `bookId`: its QQ number
// and synopsis, or nothing.
std::optional<std::pair<std::string, std::string>> ListedApplication(e2e::ProgramFixture& fixture,
                                                                     std::int64_t bookId) {
    // A reply that does not parse, or has no "applications" member, gives nothing, so WaitFor
    // keeps polling. The first application whose book matches is returned.
    const auto reply = fixture.Platform().AdminGet("/admin/signing");
    rapidjson::Document json;
    json.Parse(reply.body.c_str());
    if (json.HasParseError() || !json.IsObject() || !json.HasMember("applications")) {
        return std::nullopt;
    }
    for (const auto& a : json["applications"].GetArray()) {
        if (a["book"].GetInt64() == bookId) {
            return std::make_pair(std::string(a["qq"].GetString()),
                                  std::string(a["synopsis"].GetString()));
        }
    }
    return std::nullopt;
}

void SetSignState(e2e::ProgramFixture& fixture, std::int64_t bookId, int state) {
    // Book id and state are sent as strings; anything but status 200 fails.
    ASSERT_EQ(fixture.Platform()
                  .AdminPost("/admin/signstate",
                             {{"book", std::to_string(bookId)}, {"state", std::to_string(state)}})
                  .status,
              200);
}

TEST(Signing, RefusedByTheCheckThenAppliedSeenByTheEditorsAndFollowedByTheButton) {
    e2e::ProgramFixture fixture;
    std::string error;
    // SetUp reports its reason through `error`.
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    // Sets the platform's review and signing check thresholds before the demo account logs in
    // below.
    ASSERT_EQ(fixture.Platform()
                  .AdminPost("/admin/config",
                             {{"name", "review_book_cfg"},
                              {"content", "<review_short charactercount='10' selectcount='2'/>"
                                          "<sign_short charactercount='10' selectcount='2'/>"}})
                  .status,
              200);
    // The watcher answers message boxes with the queued answers in order and records their texts
    // for Saw and Boxes.
    e2e::ModalWatcher watcher;
    shell::TaleloomProgram& program = e2e::LogInDemo(fixture, watcher);
    services::CAppService& services = program.Services();
    BookInfo created;
    ASSERT_TRUE(
        services.RequestMyBookNew(0, "雾中城", "", "雾城里的失踪案。", "悬疑", "", &created));
    const std::int64_t id = created.bookId;
    ASSERT_TRUE(
        services.RequestMyBookSave(id, e2e::ShortBookXml(id, "雾中城", kOpening, false), 10000));
    e2e::OpenBookNamed(program, QStringLiteral("雾中城"));
    ASSERT_NE(program.View().Engine().Book(), nullptr);

    shell::SigningFeatures& signing = program.Signing();
    // The look's last field goes with whether the command is enabled: true with enabled here,
    // false with disabled once the application is sent.
    EXPECT_EQ(signing.Button(),
              (publishing::SignButtonLook{"申请签约", "images/toolbar/shenqingqianyue", true}));
    EXPECT_TRUE(program.Frame().IsCommandEnabled(Command::ApplySigning));
    EXPECT_EQ(ToolbarSignButton(program),
              std::make_tuple(std::string("申请签约"),
                              std::string("images/toolbar/shenqingqianyue_normal.png"), false));

    // The check finds problems: its rows, and no outline.
    Dialogs dialogs(signing);
    // Ok answers the confirmation question, so the check runs. It shows the review result window,
    // and no application dialog opens, so `seen` stays empty.
    watcher.QueueAnswer(QMessageBox::Ok);
    program.Frame().Execute(Command::ApplySigning);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("申请签约作品《雾中城》吗？")));
    publishing::CBookReviewResultDlg& results = program.Review().ResultWindow();
    EXPECT_TRUE(results.isVisible());
    ASSERT_FALSE(results.Rows().empty());
    EXPECT_EQ(results.Rows()[0].reason, "第1句,后续没有连接 “章节结束”或“支线结束”节点");
    EXPECT_TRUE(dialogs.seen.empty());
    // Closing the results here lets the cancelled run below show that it does not reopen them.
    results.OkButton()->click();

    // Cancelling the question stops before the check.
    watcher.QueueAnswer(QMessageBox::Cancel);
    program.Frame().Execute(Command::ApplySigning);
    EXPECT_FALSE(results.isVisible());
    EXPECT_TRUE(dialogs.seen.empty());

    // The finished book passes: outline, QQ number, sent.
    ASSERT_TRUE(
        services.RequestMyBookSave(id, e2e::ShortBookXml(id, "雾中城", kOpening, true), 10000));
    // The finished save is made through the services, so the book is closed and reopened for the
    // editor to load it.
    program.Frame().Execute(Command::CloseBook);
    e2e::OpenBookNamed(program, QStringLiteral("雾中城"));
    ASSERT_NE(program.View().Engine().Book(), nullptr);
    const std::string synopsis = "一座终年起雾的小城里，接连有人失踪。";
    // Tab 0 and tab 1 are filled through Commit and tab 2 directly. TextBox shows the current
    // tab's text, as the later outline check confirms by reading both tabs.
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& outline = dynamic_cast<publishing::CBookOutlineDlg&>(widget);
        EXPECT_TRUE(outline.ApplyMode());
        EXPECT_EQ(outline.TextBox()->toPlainText(), QString()) << "a book without an outline";
        Commit(outline.TextBox(), QStringLiteral("林雾：失忆的侦探"));
        outline.Tabs()->setCurrentIndex(1);
        Commit(outline.TextBox(), QStringLiteral("民国初年"));
        outline.Tabs()->setCurrentIndex(2);
        outline.TextBox()->insertPlainText(QString::fromStdString(synopsis));
        outline.OkButton()->click();
    });
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& apply = dynamic_cast<publishing::CApplySignDlg&>(widget);
        QTest::keyClicks(apply.QqBox(), QStringLiteral("20231234"));
        apply.SendButton()->click();
    });
    // Answers are taken in the order the boxes appear: the question first, then the notice after
    // sending.
    watcher.QueueAnswer(QMessageBox::Ok); // the question
    watcher.QueueAnswer(QMessageBox::Ok); // "正在申请，请稍后"
    program.Frame().Execute(Command::ApplySigning);
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"publishing::CBookOutlineDlg",
                                                      "publishing::CApplySignDlg"}));
    EXPECT_TRUE(watcher.Saw(QStringLiteral("正在申请，请稍后")));
    EXPECT_EQ(signing.Button(),
              (publishing::SignButtonLook{"待签约", "images/toolbar/daiqianyue", false}));
    EXPECT_FALSE(program.Frame().IsCommandEnabled(Command::ApplySigning));
    // After sending, the application awaits signing: another caption and picture, and the command
    // disabled.
    EXPECT_EQ(ToolbarSignButton(program),
              std::make_tuple(std::string("待签约"),
                              std::string("images/toolbar/daiqianyue_normal.png"), true));
    book::JsonValues info;
    // The book's extend info holds the QQ number and sign state 3, the same state the book list
    // reports below.
    ASSERT_TRUE(book::ParseJsonValues(program.View().Engine().Book()->GetExtendInfo(), info));
    EXPECT_EQ(info["qq"], "20231234");
    EXPECT_EQ(info["signstate"], "3");

    // The next cloud save carries it to the editors' side.
    EXPECT_TRUE(
        testkit::WaitFor([&] { return ListedApplication(fixture, id).has_value(); }, kWaitMs));
    EXPECT_EQ(ListedApplication(fixture, id),
              std::make_optional(std::make_pair(std::string("20231234"), synopsis)));
    // The list is refreshed so that FindBook reports the platform's sign state rather than an
    // older one.
    ASSERT_TRUE(services.RequestMyBookList());
    ASSERT_TRUE(services.FindBook(id).has_value());
    EXPECT_EQ(services.FindBook(id)->signState, 3);
    // Awaiting signing, the command does nothing even when it is sent.
    const std::size_t boxes = watcher.Boxes().size();
    dialogs.seen.clear();
    signing.ApplyForSigning();
    EXPECT_EQ(watcher.Boxes().size(), boxes);
    EXPECT_TRUE(dialogs.seen.empty());

    // The editors decide; the button follows when the book opens again.
    const struct {
        int state;
        const char* caption;
        const char* picture;
        bool enabled;
    } decisions[] = {
        {1, "已签约", "images/toolbar/qianyuechenggong_normal.png", false},
        {4, "初审通过", "images/toolbar/qianyuechenggong_normal.png", false},
        {0, "申请签约", "images/toolbar/shenqingqianyue_normal.png", true},
    };
    for (const auto& decision : decisions) {
        SCOPED_TRACE(decision.state);
        SetSignState(fixture, id, decision.state);
        // The button is decided when a book opens, so the list is refreshed and the book is closed
        // and reopened after each change of state.
        ASSERT_TRUE(services.RequestMyBookList());
        program.Frame().Execute(Command::CloseBook);
        e2e::OpenBookNamed(program, QStringLiteral("雾中城"));
        EXPECT_EQ(signing.Button().caption, decision.caption);
        EXPECT_EQ(program.Frame().IsCommandEnabled(Command::ApplySigning), decision.enabled);
        EXPECT_EQ(ToolbarSignButton(program),
                  std::make_tuple(std::string(decision.caption), std::string(decision.picture),
                                  !decision.enabled));
    }

    // The outline command shows the saved outline, here without applying.
    dialogs.seen.clear();
    // Opened through the outline command, the dialog is not in apply mode and shows the outline
    // saved by the application, both first tab and synopsis.
    dialogs.actions.push_back([&](QWidget& widget) {
        auto& outline = dynamic_cast<publishing::CBookOutlineDlg&>(widget);
        EXPECT_FALSE(outline.ApplyMode());
        EXPECT_EQ(outline.TextBox()->toPlainText(), QStringLiteral("林雾：失忆的侦探"));
        outline.Tabs()->setCurrentIndex(2);
        EXPECT_EQ(outline.TextBox()->toPlainText(), QString::fromStdString(synopsis));
        outline.CancelButton()->click();
    });
    program.Frame().Execute(Command::Outline);
    EXPECT_EQ(dialogs.seen, std::vector<std::string>{"publishing::CBookOutlineDlg"});

    // Without a catalogue entry nothing could carry an application: the
    // author is told before any outline is asked for.
    SetSignState(fixture, id, 0);
    services.State().ReplaceBookList({});
    dialogs.seen.clear();
    signing.ApplyForSigning();
    EXPECT_TRUE(watcher.Saw(QStringLiteral("书本信息异常，没有这个编号的书")));
    EXPECT_TRUE(dialogs.seen.empty());
    // The program is stopped explicitly before the fixture goes out of scope.
    fixture.StopProgram();
}

} // namespace
