#pragma once

#include "book/BookXml.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtGuiThread.h"
#include "library/AppServiceBookCloud.h"
#include "library/CLocalBookStore.h"
#include "library/CloudBookListSource.h"
#include "library/StoreSaveTarget.h"
#include "library/ui/SyncController.h"
#include "services/CAppService.h"
#include "support/core/ZipFileReader.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"
#include "web/CloudFileManager.h"

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <string>

namespace e2etest {

// One author's editor as the program puts it together, against a real
// yarnly-local: the services object with its own data folder and resource
// archive, the local book store, the story view with its engine, and the
// sync controller with the real dialogs and threads. Message boxes and the
// editor's small dialogs answer from a script (editor::ScriptedUi), so a test
// queues the answers an author would give; the synchronisation dialog, the
// book list, the version choice and the create form are the real widgets.
class SyncSession {
public:
    // `dataFolder`: where the program keeps its data (empty: a fresh folder
    // in the session's temp folder), so that a second session can be the
    // next start of the same installation.
    explicit SyncSession(const testkit::PlatformFixture& platform,
                         std::filesystem::path dataFolder = {})
        : data(dataFolder.empty() ? temp.Path() / "data" : std::move(dataFolder)),
          files(registry, data / "CloudFile"), app(registry, files, resources, data), store(data) {
        const auto entries = servicestest::PlatformEntries(
            {platform.Host(), platform.GetPorts().gate},
            {platform.Host(), platform.GetPorts().announcement}, platform.PublicPem());
        servicestest::WriteZip(temp.Path() / "resource.zip", entries);
        resources.Open((temp.Path() / "resource.zip").string());
        app.SetMessageSink(sink.Function());
        controller =
            std::make_unique<library::SyncController>(cloud, store, ui, ui, window, nullptr);
        const editor::EditorEnvironment environment{
            ui, ui, ui, ui, ui, controller->SyncDialog(), ui, ui, saveTarget, bookList};
        view = std::make_unique<editor::CTaleloomView>(
            environment, editor::MeasureRects{{0, 1, 120, 11}, {0, 1, 60, 11}});
        view->resize(1000, 800);
        controller->Attach(view->Engine());
        // The services may log out on any thread (a reply with code 100 on
        // the upload thread): closing the book waits for the GUI thread.
        app.SetLogoutListener(
            [this] { window.Post([this] { controller->Session().CloseBook(); }); });
    }
    ~SyncSession() {
        app.SetLogoutListener({});
        controller->Sync().Stop();
    }

    bool Start() { return app.StartServices("1.0.0.118", "v_ovad", 100118); }
    bool LogIn(const std::string& account, const std::string& password) {
        return registry.RefreshAll() && app.Login(account, password, false).ok;
    }

    editor::EditorEngine& Engine() { return view->Engine(); }
    library::BookSession& Session() { return controller->Session(); }
    std::string Account() const { return cloud.Account(); }
    int Pending(std::int64_t bookId) const {
        return static_cast<int>(store.ListFiles(cloud.Account(), bookId, "*.pbf", false).size());
    }
    // Runs a command on a node, as from its context menu.
    void Run(int key, Command command) {
        Engine().SetCurrentNode(key);
        Engine().OnCommand(command);
    }
    // The platform's copy of a book in the normal form of this program's
    // XML, or "" when it cannot be fetched.
    std::string ServerText(std::int64_t bookId) {
        std::string xml;
        if (!cloud.GetBook(bookId, xml)) {
            return {};
        }
        const auto loaded = book::BookFromXml(xml);
        return loaded ? book::BookToXml(loaded.get()) : std::string();
    }
    std::string EditorText() {
        return Engine().Book() != nullptr ? book::BookToXml(Engine().Book()) : std::string();
    }

    testkit::TempDir temp;
    const std::filesystem::path data;
    services::ServerRegistry registry;
    core::ZipFileReader resources;
    web::CloudFileManager files;
    servicestest::RecordingSink sink;
    services::CAppService app;
    library::CLocalBookStore store;
    library::AppServiceBookCloud cloud{app};
    library::CloudBookListSource bookList{cloud};
    editor::ScriptedUi ui;
    library::StoreSaveTarget saveTarget{store};
    QObject guard;
    editor::QtGuiThread window{&guard};
    std::unique_ptr<library::SyncController> controller;
    std::unique_ptr<editor::CTaleloomView> view;
};

} // namespace e2etest
