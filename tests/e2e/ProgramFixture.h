#pragma once

#include "shell/ui/TaleloomProgram.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace account {
class CLoginDlg;
}

namespace e2e {

// How long a program test waits for a window, a reply or a file.
inline constexpr int kWaitMs = 20000;

// The whole program against a real platform: a yarnly-local on free loopback
// ports, a resource.zip made for it by resource-builder (its gate, its
// announcement service and its public key), and TaleloomProgram with its
// data folder in a temp folder, on the offscreen platform. One platform and
// archive serve a whole test suite; every test takes fresh data folders.
class ProgramFixture {
public:
    ProgramFixture() = default;
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    // Starts the platform and builds resource.zip. False with `error` set
    // when either fails.
    bool SetUp(std::string* error);

    // A fresh, empty data folder (it is not created).
    std::filesystem::path NewDataFolder();

    // Starts the program over `dataFolder` (one program at a time: a running
    // one is stopped first). Splash and close grace are shortened; the first
    // login still waits for the server list as at a real start. `adjust`
    // may change the options, `beforeStart` plug features in.
    shell::TaleloomProgram&
    StartProgram(const std::filesystem::path& dataFolder,
                 const std::function<void(shell::ProgramOptions&)>& adjust = {},
                 const std::function<void(shell::TaleloomProgram&)>& beforeStart = {});
    // Destroys the program, its frame and threads.
    void StopProgram();
    shell::TaleloomProgram& Program() { return *m_program; }

    testkit::PlatformFixture& Platform() { return *m_platform; }
    const std::filesystem::path& ResourceZip() const { return m_resourceZip; }

    // The demo account as the platform made it ("+86" and 11 digits), and
    // its 11 digits as an author types them.
    std::string DemoAccount() const { return m_platform->DemoAccount(); }
    std::string DemoDigits() const { return DemoAccount().substr(3); }
    std::string DemoPassword() const { return m_platform->DemoPassword(); }

    // The path of resource-builder and the resources folder of this build.
    static std::filesystem::path ResourceBuilderPath();
    static std::filesystem::path ResourcesFolder();

private:
    std::unique_ptr<testkit::TempDir> m_temp;
    std::unique_ptr<testkit::PlatformFixture> m_platform;
    std::filesystem::path m_resourceZip;
    int m_folders = 0;
    std::unique_ptr<shell::TaleloomProgram> m_program;
};

// Plays the author's part in the modal dialogs the code under test opens
// while it waits in exec(): every new login dialog gets the next queued
// action (or is closed; it is closed as well when the action leaves it open),
// every message box gets the next queued answer among
// its buttons (or its default) and is recorded. Actions run from the
// dialog's own event loop, so a blocking click inside one still lets the
// watcher answer the boxes it opens.
class ModalWatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
    };

    ModalWatcher();
    ~ModalWatcher() override;

    void OnLoginDialog(std::function<void(account::CLoginDlg&)> action);
    // Any other dialog (registration, password reset, a web window) gets the
    // next of these actions; one without an action is left to the test.
    void OnDialog(std::function<void(QDialog&)> action);
    void QueueAnswer(QMessageBox::StandardButton button);

    const std::vector<Box>& Boxes() const { return m_boxes; }
    int LoginDialogsSeen() const { return m_loginDialogs; }
    // True when a box whose text starts with `prefix` (and, when given, whose
    // title is `title`) was shown.
    bool Saw(const QString& prefix, const QString* title = nullptr) const;

private:
    void Look();

    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_handled; // nulls itself when a dialog goes
    std::deque<std::function<void(account::CLoginDlg&)>> m_loginActions;
    std::deque<std::function<void(QDialog&)>> m_dialogActions;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::vector<Box> m_boxes;
    int m_loginDialogs = 0;
};

// Fills the login dialog's account face and presses "登录(&L)".
void TypeAndLogIn(account::CLoginDlg& dialog, const std::string& account,
                  const std::string& password, bool remember, bool autoLogin);

// Starts the program over a new data folder and logs the demo author in
// through the dialog the first login opens.
shell::TaleloomProgram& LogInDemo(ProgramFixture& fixture, ModalWatcher& watcher);

// A book of one chapter named `name` that opens with `opening`. Finished, a
// branch of two options follows, each ending its story line; unfinished, the
// opening's story line has no end.
std::string ShortBookXml(std::int64_t id, const std::string& name, const std::string& opening,
                         bool finished);

// Opens the author's book `name` through "我的作品".
void OpenBookNamed(shell::TaleloomProgram& program, const QString& name);

// A test suite over one platform and archive: `Suite` is the test class, so
// every suite has its own fixture. A fixture that failed to come up fails
// each test with its reason; every test ends with the program stopped and
// the platform's injected faults cleared.
template <typename Suite>
class ProgramSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixture = new ProgramFixture;
        std::string error;
        if (!fixture->SetUp(&error)) {
            setUpError = error;
        }
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(setUpError.empty()) << setUpError; }
    void TearDown() override {
        if (fixture != nullptr) {
            fixture->StopProgram();
            fixture->Platform().AdminPost("/admin/fault/clear");
        }
    }

    static inline ProgramFixture* fixture = nullptr;
    static inline std::string setUpError;
};

} // namespace e2e
