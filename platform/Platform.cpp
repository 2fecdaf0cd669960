/*
 * Owns the platform's storage, services and network hosts and wires them together. Open must
 * succeed before Start: it opens storage and keys, loads or creates the admin token, builds each
 * service on the shared storage and seeds data. Start dereferences those services to build the
 * login and main binary servers and the HTTP hosts, starts every host in a fixed order, records
 * each bound port and writes the ports to ports.json. Stop, also called by the destructor, stops
 * every host that exists. SetServiceStopped stops or restarts one host by kind, for the fault
 * switches.
 */
#include "platform/Platform.h"

#include "book/FileAccess.h"
#include "platform/AdminRoutes.h"
#include "platform/DemoBook.h"
#include "platform/HttpRoutes.h"
#include "platform/JsonWriter.h"
#include "platform/SecureRandom.h"
#include "platform/SeedData.h"
#include "protocol/Catalogue.h"

#include <httplib.h>

namespace platform {

namespace {

// Small services accept 1 MiB bodies; upload services accept 1 MiB more than FileStore's largest
// file.
constexpr std::size_t kSmallBody = 1u * 1024 * 1024;
constexpr std::size_t kUploadBody = FileStore::kMaxFileBytes + 1024 * 1024;

// An existing token is reused if it still has at least 32 characters after trailing newlines are
// stripped. Otherwise a new random hex token overwrites the file, written with mode 0600.
bool LoadOrCreateToken(const std::filesystem::path& path, std::string& token, std::string& error) {
    core::Buffer buffer;
    if (book::ReadWholeFile(path, buffer)) {
        token.assign(buffer.View());
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
            token.pop_back();
        }
        if (token.size() >= 32) {
            return true;
        }
    }
    token = SecureRandom::Hex(16);
    const std::string text = token + "\n";
    if (!book::WriteWholeFile(path, text.data(), text.size(), 0600)) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

// Count and any value not listed return 0; the admin port has no kind, so it is never returned
// here.
int PortMap::Of(ServiceKind kind) const {
    switch (kind) {
    case ServiceKind::Gate:
        return gate;
    case ServiceKind::Login:
        return login;
    case ServiceKind::Main:
        return main;
    case ServiceKind::Web:
        return web;
    case ServiceKind::File:
        return file;
    case ServiceKind::Log:
        return log;
    case ServiceKind::Announcement:
        return announcement;
    case ServiceKind::Count:
        break;
    }
    return 0;
}

// The JSON also carries the admin port, which Of cannot return.
std::string PortMap::ToJson(const std::string& host) const {
    JsonWriter json;
    json.StartObject()
        .Field("host", host)
        .Field("gate", gate)
        .Field("login", login)
        .Field("main", main)
        .Field("web", web)
        .Field("file", file)
        .Field("log", log)
        .Field("announcement", announcement)
        .Field("admin", admin)
        .EndObject();
    return json.Text();
}

Platform::Platform() = default;

Platform::~Platform() {
    Stop();
}

// Storage opens first because keys and the token file live in its data directory. The services are
// built only after all three steps succeed, and the seeding below needs them.
bool Platform::Open(const PlatformOptions& options, std::string& error) {
    m_options = options;
    if (!m_storage.Open(options.dataDir, error) ||
        !m_keys.LoadOrCreate(m_storage.DataDir(), error) ||
        !LoadOrCreateToken(m_storage.DataDir() / "admin-token", m_adminToken, error)) {
        return false;
    }
    m_accounts = std::make_unique<AccountService>(m_storage, m_keys);
    m_weixin = std::make_unique<WeixinService>(m_storage, *m_accounts);
    m_books = std::make_unique<BookService>(m_storage);
    m_messages = std::make_unique<MessageService>(m_storage);
    m_keysService = std::make_unique<KeyService>(m_storage);
    m_signing = std::make_unique<SigningApplications>(m_storage, *m_books, *m_keysService);
    m_configs = std::make_unique<CloudConfigService>(m_storage);
    m_files = std::make_unique<FileStore>(m_storage);
    m_catalogues = std::make_unique<CatalogueStore>(m_storage);
    m_notices = std::make_unique<NoticeStore>(m_storage);
    return SeedData::EnsureSeeded(
               {m_storage, *m_accounts, *m_catalogues, *m_files, *m_configs, *m_messages}, error) &&
           DemoBook::EnsureSeeded(m_storage, *m_books, error);
}

// The catalogue is checked before anything is built, so a failure here leaves no host running.
bool Platform::Start(std::string& error) {
    if (!protocol::CatalogueRegistered()) {
        error = "the message catalogue is not registered";
        return false;
    }
    m_loginServer = std::make_unique<LoginServer>(*m_accounts);
    m_mainServer = std::make_unique<MainServer>(MainServer::Services{
        *m_accounts, *m_books, *m_messages, *m_keysService, *m_configs, m_signing.get()});
    m_login = std::make_unique<BinaryServiceHost>(
        ServiceKind::Login, m_faults, [this](network::Packet& request, const std::string& peer) {
            return m_loginServer->Handle(request, peer);
        });
    m_main = std::make_unique<BinaryServiceHost>(
        ServiceKind::Main, m_faults, [this](network::Packet& request, const std::string&) {
            return m_mainServer->Handle(request);
        });

    // Each HTTP host receives a callback that installs its routes with this platform when it sets
    // up its server.
    auto make = [this](std::optional<ServiceKind> kind, auto install, std::size_t body) {
        return std::make_unique<HttpServiceHost>(
            kind, m_faults, [this, install](httplib::Server& server) { install(server, *this); },
            body);
    };
    m_gate = make(ServiceKind::Gate, HttpRoutes::InstallGate, kSmallBody);
    m_web = make(ServiceKind::Web, HttpRoutes::InstallWeb, kSmallBody);
    m_file = make(ServiceKind::File, HttpRoutes::InstallFile, kUploadBody);
    m_log = make(ServiceKind::Log, HttpRoutes::InstallLog, kUploadBody);
    m_announcement = make(ServiceKind::Announcement, HttpRoutes::InstallAnnouncement, kSmallBody);
    // The admin host has no ServiceKind, so HostOf cannot find it and the fault switches never
    // stop or restart it.
    m_admin = make(std::nullopt, AdminRoutes::Install, kUploadBody);

    // Each port is recorded before the next service starts, and the gate and
    // the editors' side, which read the others' ports, start last: no
    // listener thread ever reads a port while it is written.
    const int base = m_options.basePort;
    // With base 9000, gate gets 9000, login 9001, and so on up to admin 9007; a base of zero or
    // below passes 0 for every service.
    auto port = [base](int offset) { return base > 0 ? base + offset : 0; };
    const std::string& host = m_options.host;
    const struct {
        ServiceHost* service;
        int offset;
        int* recorded;
    } order[] = {
        {m_login.get(), 1, &m_ports.login}, {m_main.get(), 2, &m_ports.main},
        {m_web.get(), 3, &m_ports.web},     {m_file.get(), 4, &m_ports.file},
        {m_log.get(), 5, &m_ports.log},     {m_announcement.get(), 6, &m_ports.announcement},
        {m_gate.get(), 0, &m_ports.gate},   {m_admin.get(), 7, &m_ports.admin}};
    // On the first failure, Stop halts the hosts already started; ports recorded up to that point
    // keep their values.
    for (const auto& entry : order) {
        if (!entry.service->Start(host, port(entry.offset), error)) {
            Stop();
            return false;
        }
        *entry.recorded = entry.service->Port();
    }
    // ports.json is written only after every host has started, so it holds the bound ports, not
    // the requested ones.
    const std::string text = m_ports.ToJson(host) + "\n";
    if (!book::WriteWholeFile(m_storage.DataDir() / "ports.json", text.data(), text.size(), 0600)) {
        error = "cannot write ports.json";
        Stop();
        return false;
    }
    return true;
}

void Platform::Stop() {
    // The editors' side first, so that no fault switch restarts a service
    // while the others stop.
    for (ServiceHost* host : std::initializer_list<ServiceHost*>{
             m_admin.get(), m_gate.get(), m_announcement.get(), m_log.get(), m_file.get(),
             m_web.get(), m_main.get(), m_login.get()}) {
        // Hosts that Start never built, or that it never reached, are null and skipped.
        if (host != nullptr) {
            host->Stop();
        }
    }
}

// Only the login and main binary hosts count frame errors; every other kind reports 0.
std::uint64_t Platform::FrameErrors(ServiceKind kind) const {
    if (kind == ServiceKind::Login && m_login) {
        return m_login->FrameErrors();
    }
    if (kind == ServiceKind::Main && m_main) {
        return m_main->FrameErrors();
    }
    return 0;
}

// Admin is not listed, so it falls through to nullptr.
ServiceHost* Platform::HostOf(ServiceKind kind) {
    switch (kind) {
    case ServiceKind::Login:
        return m_login.get();
    case ServiceKind::Main:
        return m_main.get();
    case ServiceKind::Gate:
        return m_gate.get();
    case ServiceKind::Web:
        return m_web.get();
    case ServiceKind::File:
        return m_file.get();
    case ServiceKind::Log:
        return m_log.get();
    case ServiceKind::Announcement:
        return m_announcement.get();
    default:
        return nullptr;
    }
}

bool Platform::SetServiceStopped(ServiceKind kind, bool stopped, std::string& error) {
    ServiceHost* host = HostOf(kind);
    if (host == nullptr) {
        error = "no such service";
        return false;
    }
    if (stopped) {
        host->Stop();
        return true;
    }
    // Restarting a host that is already running succeeds without doing anything.
    return host->Running() || host->Restart(error);
}

// Uses the recorded web port, which is 0 until Start has recorded it.
std::string Platform::WebBase() const {
    return "http://" + m_options.host + ":" + std::to_string(m_ports.web);
}

} // namespace platform
