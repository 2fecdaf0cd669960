// Another installation of the editor, as a program of its own: it logs in as
// an author through the real services and saves a book's text to the
// platform, as a second device would between two saves of the editor under
// test (one services object per process holds the reply handlers, so the
// second device needs its own process).
//
//     other-device RESOURCE_ZIP DATA_FOLDER ACCOUNT PASSWORD BOOK_ID XML_FILE
//
// Prints the version the platform gave the save; exit 0 when saved, 1 with
// one line on stderr otherwise.

#include "services/CAppService.h"
#include "services/DeviceIdentity.h"
#include "services/ServerRegistry.h"
#include "services/StateFile.h"
#include "support/core/ZipFileReader.h"
#include "web/CloudFileManager.h"

#include <charconv>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 7) {
        std::cerr << "usage: other-device RESOURCE_ZIP DATA_FOLDER ACCOUNT PASSWORD BOOK_ID "
                     "XML_FILE\n";
        return 1;
    }
    const std::string account = argv[3];
    const std::string password = argv[4];
    std::int64_t bookId = -1;
    const std::string idText = argv[5];
    if (std::from_chars(idText.data(), idText.data() + idText.size(), bookId).ec != std::errc{}) {
        std::cerr << "bad book id\n";
        return 1;
    }
    std::ifstream in(argv[6], std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    if (!in) {
        std::cerr << "cannot read " << argv[6] << "\n";
        return 1;
    }

    const std::filesystem::path data = argv[2];
    // This machine's identity under another device name: the platform keeps
    // one session per account and device, and this must be a second device.
    std::filesystem::create_directories(data);
    services::DeviceIdentity identity(data / "di.info");
    identity.EnsureDeviceIdentity();
    pugi::xml_document document;
    std::string parserText;
    if (services::ReadStateFile(data / "di.info", document, parserText) !=
        services::StateFileStatus::Ok) {
        std::cerr << "cannot read the device identity\n";
        return 1;
    }
    document.child("di").attribute("dn") = "another-device";
    document.child("di").attribute("imei") = "another-device-imei";
    if (services::WriteStateFile(data / "di.info", document, 0600) !=
        services::StateWriteStatus::Ok) {
        std::cerr << "cannot write the device identity\n";
        return 1;
    }
    services::ServerRegistry registry;
    core::ZipFileReader resources;
    web::CloudFileManager files(registry, data / "CloudFile");
    services::CAppService app(registry, files, resources, data);
    if (!resources.Open(argv[1]) || !app.StartServices("1.0.0.118", "v_ovad", 100118) ||
        !registry.RefreshAll()) {
        std::cerr << "cannot start the services\n";
        return 1;
    }
    if (const auto login = app.Login(account, password, false); !login) {
        std::cerr << "login: " << login.error << "\n";
        return 1;
    }
    if (const auto listed = app.RequestMyBookList(); !listed) {
        std::cerr << "book list: " << listed.error << "\n";
        return 1;
    }
    services::SaveVersion version;
    if (const auto saved = app.RequestMyBookSave(bookId, xml.str(), 10000, &version); !saved) {
        std::cerr << "save: " << saved.error << "\n";
        return 1;
    }
    std::cout << version.stored << "\n";
    files.Stop();
    return 0;
}
