// The upgrade with the whole program against a real yarnly-local on the
// offscreen platform: the editors' side publishes a version, the program's
// automatic and manual checks offer it, the download dialog fetches the
// package through the file cache, checks its MD5 and signature and starts it.

#include "editor/ScriptedUi.h"
#include "shell/UpgradePackage.h"
#include "shell/ui/CUpgradeDlg.h"
#include "shell/ui/CUpgradeTipsDlg.h"
#include "shell/ui/UpgradeController.h"
#include "support/core/Md5.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"
#include "web/CloudFileManager.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <httplib.h>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

using shell::CUpgradeDlg;
using shell::CUpgradeTipsDlg;

namespace {

using e2e::kWaitMs;
const QString kRetryQuestion = QStringLiteral("下载升级包失败，是否重试？");

// Plays the author in the two upgrade dialogs (message boxes are the
// ModalWatcher's): answers the notice from a queue (no answer: "本次不再提醒"),
// records the download dialog's title and every status it shows, and runs a
// step on each look at it.
class UpgradeAuthor : public QObject {
public:
    UpgradeAuthor() {
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(10);
    }

    std::deque<bool> tipsAnswers;
    std::function<void(CUpgradeDlg&)> onDownloadDialog;
    int tipsSeen = 0;
    int downloadDialogsSeen = 0;
    QString tipsNotes;
    QString downloadTitle;
    QStringList statuses;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (auto* tips = qobject_cast<CUpgradeTipsDlg*>(modal)) {
            if (tips == m_lastTips) {
                return;
            }
            m_lastTips = tips;
            ++tipsSeen;
            tipsNotes = tips->findChild<QPlainTextEdit*>(QStringLiteral("edit1095"))->toPlainText();
            const bool upgrade = !tipsAnswers.empty() && tipsAnswers.front();
            if (!tipsAnswers.empty()) {
                tipsAnswers.pop_front();
            }
            QPointer<CUpgradeTipsDlg> target(tips);
            QTimer::singleShot(0, tips, [target, upgrade] {
                if (target) {
                    (upgrade ? target->UpgradeButton() : target->LaterButton())->click();
                }
            });
            return;
        }
        if (auto* dialog = qobject_cast<CUpgradeDlg*>(modal)) {
            if (dialog != m_lastDialog) {
                m_lastDialog = dialog;
                ++downloadDialogsSeen;
                downloadTitle = dialog->windowTitle();
            }
            if (statuses.isEmpty() || statuses.back() != dialog->StatusText()) {
                statuses.push_back(dialog->StatusText());
            }
            if (onDownloadDialog) {
                onDownloadDialog(*dialog);
            }
        }
    }

    QTimer m_timer;
    QPointer<CUpgradeTipsDlg> m_lastTips;
    QPointer<CUpgradeDlg> m_lastDialog;
};

class UpgradeTest : public e2e::ProgramSuite<UpgradeTest> {
protected:
    void SetUp() override {
        ASSERT_TRUE(setUpError.empty()) << setUpError;
        // The tests run the checks themselves: the timer's first check waits
        // a day.
        StartIdle(24 * 3600 * 1000, 300000);
    }
    // Starts the program with the given automatic upgrade check and waits
    // until the first login's dialog (which the watcher closes) is gone.
    void StartIdle(int delayMs, int periodMs) {
        const int seen = watcher.LoginDialogsSeen();
        fixture->StartProgram(fixture->NewDataFolder(), [&](shell::ProgramOptions& options) {
            options.frame.upgradeCheckDelayMs = delayMs;
            options.frame.upgradeCheckPeriodMs = periodMs;
        });
        ASSERT_TRUE(
            testkit::WaitFor([&] { return watcher.LoginDialogsSeen() == seen + 1; }, kWaitMs));
        ASSERT_TRUE(
            testkit::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    }
    void TearDown() override {
        fixture->StopProgram();
        fixture->Platform().AdminPost("/admin/fault/clear");
        // The suite's later programs must not find this test's upgrade at
        // their start.
        Publish("#!/bin/sh\n", {{"version", "1.0.0.1"}});
    }

    struct Published {
        std::string fid;
        std::string md5;
    };
    // Publishes on the editors' side, the package as a file part.
    static Published Publish(const std::string& package, testkit::PlatformFixture::Params params) {
        if (params.find("changelog") == params.end()) {
            params["changelog"] = "1. 修复已知问题\n2. 提升稳定性";
        }
        httplib::MultipartFormDataItems items{{"package", package, "setup.sh", "text/plain"}};
        for (const auto& [name, value] : params) {
            items.push_back({name, value, "", ""});
        }
        httplib::Client admin(fixture->Platform().Host(), fixture->Platform().GetPorts().admin);
        const auto reply = admin.Post("/admin/upgrade",
                                      {{"X-Admin-Token", fixture->Platform().AdminToken()}}, items);
        EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
        if (!reply) {
            return {};
        }
        rapidjson::Document json;
        json.Parse(reply->body.c_str());
        if (!json.IsObject() || !json.HasMember("fid")) {
            return {};
        }
        return {json["fid"].GetString(), json["md5"].GetString()};
    }

    shell::TaleloomProgram& Program() { return fixture->Program(); }
    shell::CMainFrame& Frame() { return Program().Frame(); }
    std::filesystem::path Temp() { return fixture->NewDataFolder(); }

    e2e::ModalWatcher watcher;
};

TEST_F(UpgradeTest, ManualCheckWithoutANewerVersionSaysSo) {
    Publish("#!/bin/sh\n", {{"version", "1.0.0.118"}});
    ASSERT_TRUE(Frame().IsCommandEnabled(Command::CheckUpgrade));
    Frame().Execute(Command::CheckUpgrade);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("您的版本已经是最新版本！")));
    // A version that the own one lies outside the window of is no upgrade.
    Publish("#!/bin/sh\n", {{"version", "1.0.0.200"}, {"fromver", "1.0.0.119"}});
    const std::size_t before = watcher.Boxes().size();
    Frame().Execute(Command::CheckUpgrade);
    ASSERT_EQ(watcher.Boxes().size(), before + 1);
    EXPECT_EQ(watcher.Boxes().back().text, QStringLiteral("您的版本已经是最新版本！"));
    // An automatic check says nothing.
    Program().Upgrade().CheckForUpgrade(false);
    EXPECT_EQ(watcher.Boxes().size(), before + 1);
}

TEST_F(UpgradeTest, DeclinedVersionStaysQuietForAutomaticChecksButNotForTheCommand) {
    Publish("#!/bin/sh\n", {{"version", "1.0.0.120"}, {"changelog", "新功能：章节导出"}});
    UpgradeAuthor author;
    // The timer's checks: soon after the start, then every 300 ms here.
    StartIdle(200, 300);
    ASSERT_TRUE(testkit::WaitFor([&] { return author.tipsSeen == 1; }, kWaitMs));
    EXPECT_EQ(author.tipsNotes, QStringLiteral("新功能：章节导出"));
    ASSERT_TRUE(testkit::WaitFor(
        [&] { return Program().Upgrade().Checker().DeclinedVersion() == "1.0.0.120"; }, kWaitMs));
    // Several more automatic checks stay silent.
    testkit::WaitFor([] { return false; }, 1500);
    EXPECT_EQ(author.tipsSeen, 1);
    // The command offers it again, and declining there is not remembered
    // anew; a later version is offered to the timer again.
    Frame().Execute(Command::CheckUpgrade);
    EXPECT_EQ(author.tipsSeen, 2);
    Publish("#!/bin/sh\n", {{"version", "1.0.0.121"}});
    ASSERT_TRUE(testkit::WaitFor([&] { return author.tipsSeen == 3; }, kWaitMs));
    EXPECT_EQ(author.downloadDialogsSeen, 0);
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(UpgradeTest, AcceptedUpgradeDownloadsWithProgressStartsThePackageAndEnds) {
    const std::filesystem::path marker = Temp() / "installer-ran";
    std::filesystem::create_directories(marker.parent_path());
    // Big enough to show in megabytes; the file server holds its answer back
    // for a while, so the dialog shows the download under way.
    std::string package = "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\nexit 0\n# ";
    package += std::string(2 * 1024 * 1024 - 1 - package.size(), 'x') + "\n";
    Publish(package, {{"version", "1.0.0.150"}});
    fixture->Platform().AdminPost("/admin/fault", {{"service", "file"}, {"delay_ms", "1500"}});

    UpgradeAuthor author;
    author.tipsAnswers = {true};
    author.onDownloadDialog = [&](CUpgradeDlg& dialog) {
        if (dialog.Ready() && dialog.Button()->isEnabled()) {
            fixture->Platform().AdminPost("/admin/fault/clear");
            dialog.Button()->click();
        }
    };
    Frame().Execute(Command::CheckUpgrade);
    EXPECT_EQ(author.tipsSeen, 1);
    EXPECT_EQ(author.downloadDialogsSeen, 1);
    EXPECT_EQ(author.downloadTitle, QStringLiteral("更新"));
    ASSERT_GE(author.statuses.size(), 2);
    EXPECT_TRUE(author.statuses.contains(QStringLiteral("0B/ 2.00MB(0%)")))
        << author.statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(author.statuses.back(), QStringLiteral("下载成功(100%)"));
    // The package runs on its own, and the program ends.
    EXPECT_TRUE(testkit::WaitFor([&] { return std::filesystem::exists(marker); }, kWaitMs));
    EXPECT_TRUE(Frame().IsClosing());
    EXPECT_FALSE(Frame().isVisible());
}

TEST_F(UpgradeTest, ForcedUpgradeCannotBeLeftWithoutQuitting) {
    Publish("#!/bin/sh\n", {{"version", "1.0.0.160"}, {"force", "1"}});
    UpgradeAuthor author;
    int rejections = 0;
    author.onDownloadDialog = [&](CUpgradeDlg& dialog) {
        // The close box twice: "否" keeps the dialog, "是" ends the program.
        if (rejections < 2 && dialog.Ready()) {
            ++rejections;
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        }
    };
    watcher.QueueAnswer(QMessageBox::No);
    watcher.QueueAnswer(QMessageBox::Yes);
    Program().Upgrade().CheckForUpgrade(false); // no notice: straight to the download
    EXPECT_EQ(author.tipsSeen, 0);
    EXPECT_EQ(author.downloadDialogsSeen, 1);
    EXPECT_EQ(author.downloadTitle, QStringLiteral("强制升级"));
    EXPECT_EQ(rejections, 2);
    ASSERT_EQ(watcher.Boxes().size(), 2u);
    EXPECT_EQ(watcher.Boxes()[0].text,
              QStringLiteral("当前正在进行强制升级，不能退出！如果想结束程序，请按“是”！"));
    EXPECT_TRUE(Frame().IsClosing());
}

TEST_F(UpgradeTest, PackageWithoutAValidSignatureIsRefused) {
    const std::filesystem::path marker = Temp() / "never";
    std::filesystem::create_directories(marker.parent_path());
    Publish("#!/bin/sh\ntouch '" + marker.string() + "'\n",
            {{"version", "1.0.0.170"}, {"signature", std::string(512, 'a')}});
    UpgradeAuthor author;
    author.tipsAnswers = {true};
    bool left = false;
    author.onDownloadDialog = [&](CUpgradeDlg& dialog) {
        if (dialog.StatusText() == QStringLiteral("下载失败") && !left) {
            left = true;
            EXPECT_EQ(dialog.ButtonText(), QStringLiteral("重新下载"));
            EXPECT_FALSE(dialog.Ready());
            watcher.QueueAnswer(QMessageBox::Yes); // "是否要退出？"
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        }
    };
    watcher.QueueAnswer(QMessageBox::No); // no retry
    Frame().Execute(Command::CheckUpgrade);
    EXPECT_TRUE(left);
    EXPECT_TRUE(watcher.Saw(kRetryQuestion));
    EXPECT_TRUE(watcher.Saw(QStringLiteral("当前正在进行升级更新，是否要退出？")));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(Frame().IsClosing());
}

// The dialog on its own, with the author's answers from a script: the MD5
// check, the retry, and the cache.
TEST_F(UpgradeTest, Md5MismatchOffersRetryAndTheCacheIsReusedOnlyWhenGood) {
    const std::string package = "#!/bin/sh\nexit 0\n";
    const Published published = Publish(package, {{"version", "1.0.0.180"}});
    services::UpgradeInfo info;
    ASSERT_TRUE(Program().Services().RequestUpgrade(info));
    ASSERT_EQ(info.fid, published.fid);
    web::CloudFileManager& files = Program().Services().Files();
    const std::string pem = fixture->Platform().PublicPem();
    editor::ScriptedUi answers;
    int started = 0;
    const auto starter = [&](const std::string&, std::string&) { return ++started > 0; };

    {
        // A damaged announcement: each download ends in the question; "是"
        // downloads again, "否" gives up and deletes what came.
        services::UpgradeInfo wrong = info;
        wrong.md5 = core::Md5Hex("something else");
        shell::UpgradePackage upgrade(files, wrong, pem);
        answers.QueueAnswer(ui::Answer::Yes);
        answers.QueueAnswer(ui::Answer::No);
        CUpgradeDlg dialog(upgrade, &answers, starter, &Frame());
        dialog.show();
        ASSERT_TRUE(testkit::WaitFor(
            [&] { return dialog.StatusText() == QStringLiteral("下载失败"); }, kWaitMs));
        EXPECT_EQ(answers.Transcript(),
                  (std::vector<std::string>{"ask: 下载升级包失败，是否重试？ -> yes",
                                            "ask: 下载升级包失败，是否重试？ -> no"}));
        EXPECT_EQ(dialog.ButtonText(), QStringLiteral("重新下载"));
        EXPECT_TRUE(dialog.Button()->isEnabled());
        EXPECT_EQ(dialog.Progress()->value(), 0);
        EXPECT_FALSE(std::filesystem::exists(files.GetLocalPath(info.fid, 0)));
        dialog.Button()->click(); // not ready: downloads once more
        EXPECT_TRUE(dialog.Downloading());
        ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Downloading(); }, kWaitMs));
        EXPECT_EQ(started, 0);
        dialog.hide();
    }
    answers.ClearTranscript();
    {
        // The right announcement: downloaded, checked, ready to install.
        shell::UpgradePackage upgrade(files, info, pem);
        CUpgradeDlg dialog(upgrade, &answers, starter, &Frame());
        dialog.show();
        ASSERT_TRUE(testkit::WaitFor([&] { return dialog.Ready(); }, kWaitMs));
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("下载成功(100%)"));
        EXPECT_EQ(dialog.ButtonText(), QStringLiteral("安装"));
        EXPECT_EQ(dialog.Progress()->value(), dialog.Progress()->maximum());
        dialog.hide();
    }
    {
        // Opened again: the cached package passes and is used at once.
        shell::UpgradePackage upgrade(files, info, pem);
        CUpgradeDlg dialog(upgrade, &answers, starter, &Frame());
        EXPECT_TRUE(dialog.Ready());
        EXPECT_FALSE(dialog.Downloading());
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("下载成功"));
        EXPECT_EQ(dialog.ButtonText(), QStringLiteral("开始升级"));
        dialog.Button()->click();
        EXPECT_EQ(started, 1);
        EXPECT_EQ(dialog.result(), CUpgradeDlg::kInstalled);
    }
    {
        // A cached package changed since: deleted and fetched again; one
        // changed after the check is refused at the start.
        testkit::WriteText(files.GetLocalPath(info.fid, 0), "#!/bin/sh\nrm -rf ~\n");
        shell::UpgradePackage upgrade(files, info, pem);
        CUpgradeDlg dialog(upgrade, &answers, starter, &Frame());
        EXPECT_FALSE(dialog.Ready());
        EXPECT_TRUE(dialog.Downloading());
        ASSERT_TRUE(testkit::WaitFor([&] { return dialog.Ready(); }, kWaitMs));
        EXPECT_EQ(testkit::ReadText(files.GetLocalPath(info.fid, 0)), package);
        testkit::WriteText(files.GetLocalPath(info.fid, 0), "#!/bin/sh\nrm -rf ~\n");
        dialog.Button()->click();
        EXPECT_EQ(started, 1);
        EXPECT_FALSE(dialog.Ready());
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("下载失败"));
    }
    EXPECT_TRUE(answers.Transcript().empty());
}

TEST_F(UpgradeTest, FailedDownloadIsOfferedForRetry) {
    Publish("#!/bin/sh\nexit 0\n", {{"version", "1.0.0.190"}});
    services::UpgradeInfo info;
    ASSERT_TRUE(Program().Services().RequestUpgrade(info));
    // The file server is down: "是" tries again (and fails again), "否" stops.
    fixture->Platform().AdminPost("/admin/fault", {{"service", "file"}, {"stopped", "1"}});
    editor::ScriptedUi answers;
    answers.QueueAnswer(ui::Answer::Yes);
    answers.QueueAnswer(ui::Answer::No);
    shell::UpgradePackage upgrade(Program().Services().Files(), info,
                                  fixture->Platform().PublicPem());
    CUpgradeDlg dialog(upgrade, &answers, {}, &Frame());
    dialog.show();
    ASSERT_TRUE(testkit::WaitFor([&] { return answers.Transcript().size() == 2; }, kWaitMs));
    EXPECT_EQ(answers.Transcript(),
              (std::vector<std::string>{"ask: 下载升级包失败，是否重试？ -> yes",
                                        "ask: 下载升级包失败，是否重试？ -> no"}));
    EXPECT_FALSE(dialog.Downloading());
    EXPECT_TRUE(dialog.Button()->isEnabled());
    // Back up: the button downloads it.
    fixture->Platform().AdminPost("/admin/fault/clear");
    dialog.Button()->click();
    ASSERT_TRUE(testkit::WaitFor([&] { return dialog.Ready(); }, kWaitMs));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("下载成功(100%)"));
    EXPECT_EQ(answers.Transcript().size(), 2u);
}

} // namespace
