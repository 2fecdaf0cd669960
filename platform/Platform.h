#pragma once

#include "platform/AccountService.h"
#include "platform/AddressQuota.h"
#include "platform/BinaryServiceHost.h"
#include "platform/BookService.h"
#include "platform/CatalogueStore.h"
#include "platform/CloudConfigService.h"
#include "platform/FaultInjector.h"
#include "platform/FileStore.h"
#include "platform/HttpServiceHost.h"
#include "platform/KeyService.h"
#include "platform/LoginServer.h"
#include "platform/MainServer.h"
#include "platform/MessageService.h"
#include "platform/NoticeStore.h"
#include "platform/PlatformStorage.h"
#include "platform/RsaKeyPair.h"
#include "platform/WeixinService.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PlatformOptions {
    std::filesystem::path dataDir;
    std::string host = "127.0.0.1";
    // 0: every service on a free port; otherwise the services take
    // consecutive ports from here (see PortMap).
    int basePort = 0;
};

// The port of every service. With a base port B: gate B, login B+1, main B+2,
// web B+3, file B+4, log B+5, announcement B+6, editors' side B+7.
struct PortMap {
    int gate = 0;
    int login = 0;
    int main = 0;
    int web = 0;
    int file = 0;
    int log = 0;
    int announcement = 0;
    int admin = 0;

    int Of(ServiceKind kind) const;
    // One JSON line: {"host":...,"gate":...,...}.
    std::string ToJson(const std::string& host) const;
};

// One local Yarnly platform: its data folder, services and listeners.
class Platform {
public:
    static constexpr int kDefaultBasePort = 27100;

    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Opens the data folder: database, key pair, editors'-side token and
    // seed data. False with `error` set when any of it fails.
    bool Open(const PlatformOptions& options, std::string& error);
    // Starts every listener (login and main server, the HTTP services, the
    // editors' side last) and writes ports.json into the data folder.
    bool Start(std::string& error);
    // Stops every listener and joins their threads.
    void Stop();

    const PortMap& Ports() const { return m_ports; }
    const std::string& Host() const { return m_options.host; }
    const std::string& AdminToken() const { return m_adminToken; }
    const RsaKeyPair& Keys() const { return m_keys; }

    PlatformStorage& Storage() { return m_storage; }
    AccountService& Accounts() { return *m_accounts; }
    WeixinService& Weixin() { return *m_weixin; }
    BookService& Books() { return *m_books; }
    MessageService& Messages() { return *m_messages; }
    KeyService& CryptoKeys() { return *m_keysService; }
    SigningApplications& Signing() { return *m_signing; }
    CloudConfigService& Configs() { return *m_configs; }
    FileStore& Files() { return *m_files; }
    CatalogueStore& Catalogues() { return *m_catalogues; }
    NoticeStore& Notices() { return *m_notices; }
    // Per-address bounds of the file and log services.
    HttpQuotas& Quotas() { return m_quotas; }
    FaultInjector& Faults() { return m_faults; }

    // Stops or restarts one service's listener (a fault the editors' side
    // switches). False when that service cannot be restarted.
    bool SetServiceStopped(ServiceKind kind, bool stopped, std::string& error);

    // The base address of the web server, for pages and links.
    std::string WebBase() const;

    // Bad request frames and failed replies of the login or main server
    // since the start; 0 for the HTTP services.
    std::uint64_t FrameErrors(ServiceKind kind) const;

private:
    ServiceHost* HostOf(ServiceKind kind);

    PlatformOptions m_options;
    PlatformStorage m_storage;
    RsaKeyPair m_keys;
    std::string m_adminToken;
    FaultInjector m_faults;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<WeixinService> m_weixin;
    std::unique_ptr<BookService> m_books;
    std::unique_ptr<MessageService> m_messages;
    std::unique_ptr<KeyService> m_keysService;
    std::unique_ptr<SigningApplications> m_signing;
    std::unique_ptr<CloudConfigService> m_configs;
    std::unique_ptr<FileStore> m_files;
    HttpQuotas m_quotas;
    std::unique_ptr<CatalogueStore> m_catalogues;
    std::unique_ptr<NoticeStore> m_notices;
    std::unique_ptr<LoginServer> m_loginServer;
    std::unique_ptr<MainServer> m_mainServer;
    PortMap m_ports;
    std::unique_ptr<BinaryServiceHost> m_login;
    std::unique_ptr<BinaryServiceHost> m_main;
    std::unique_ptr<HttpServiceHost> m_gate;
    std::unique_ptr<HttpServiceHost> m_web;
    std::unique_ptr<HttpServiceHost> m_file;
    std::unique_ptr<HttpServiceHost> m_log;
    std::unique_ptr<HttpServiceHost> m_announcement;
    std::unique_ptr<HttpServiceHost> m_admin;
};

} // namespace platform
