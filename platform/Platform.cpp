#include "platform/Platform.h"

#include "book/FileAccess.h"
#include "platform/AdminRoutes.h"
#include "platform/HttpRoutes.h"
#include "platform/JsonWriter.h"
#include "platform/SecureRandom.h"
#include "platform/SeedData.h"

#include <httplib.h>

namespace platform {

namespace {

constexpr std::size_t kSmallBody = 1u * 1024 * 1024;
constexpr std::size_t kUploadBody = FileStore::kMaxFileBytes + 1024 * 1024;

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
    m_configs = std::make_unique<CloudConfigService>(m_storage);
    m_files = std::make_unique<FileStore>(m_storage);
    m_catalogues = std::make_unique<CatalogueStore>(m_storage);
    m_notices = std::make_unique<NoticeStore>(m_storage);
    return SeedData::EnsureSeeded({m_storage, *m_accounts, *m_catalogues, *m_files, *m_configs},
                                  error);
}

bool Platform::Start(std::string& error) {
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
    m_admin = make(std::nullopt, AdminRoutes::Install, kUploadBody);

    const int base = m_options.basePort;
    auto port = [base](int offset) { return base > 0 ? base + offset : 0; };
    const std::string& host = m_options.host;
    if (!m_gate->Start(host, port(0), error) || !m_web->Start(host, port(3), error) ||
        !m_file->Start(host, port(4), error) || !m_log->Start(host, port(5), error) ||
        !m_announcement->Start(host, port(6), error) || !m_admin->Start(host, port(7), error)) {
        Stop();
        return false;
    }
    m_ports.gate = m_gate->Port();
    m_ports.web = m_web->Port();
    m_ports.file = m_file->Port();
    m_ports.log = m_log->Port();
    m_ports.announcement = m_announcement->Port();
    m_ports.admin = m_admin->Port();
    const std::string text = m_ports.ToJson(host) + "\n";
    if (!book::WriteWholeFile(m_storage.DataDir() / "ports.json", text.data(), text.size(), 0644)) {
        error = "cannot write ports.json";
        Stop();
        return false;
    }
    return true;
}

void Platform::Stop() {
    for (auto* host : {&m_admin, &m_announcement, &m_log, &m_file, &m_web, &m_gate}) {
        if (*host) {
            (*host)->Stop();
        }
    }
}

HttpServiceHost* Platform::HostOf(ServiceKind kind) {
    switch (kind) {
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
    HttpServiceHost* host = HostOf(kind);
    if (host == nullptr) {
        // Services without a listener of their own yet.
        return true;
    }
    if (stopped) {
        host->Stop();
        return true;
    }
    return host->Running() || host->Restart(error);
}

std::string Platform::WebBase() const {
    return "http://" + m_options.host + ":" + std::to_string(m_ports.web);
}

} // namespace platform
