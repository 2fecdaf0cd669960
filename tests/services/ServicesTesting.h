#pragma once

// Shared pieces of the services tests: resource archives pointing at a given
// platform, a small HTTP server on loopback whose answers a test chooses,
// and a message sink that records what the services show.

#include "book/LocalCipher.h"
#include "services/GateConfig.h"
#include "services/ServerRegistry.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <httplib.h>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <zip.h>

namespace servicestest {

// The icon a failure is shown with.
inline constexpr int kErrorIcon = 16;

// Enciphered with the local cipher, as resource.zip holds its configuration.
inline std::string Enciphered(const std::string& text) {
    core::Buffer bytes(text.data(), text.size());
    if (!book::EncryptLocalData(bytes)) {
        return {};
    }
    return std::string(bytes.View());
}

// Writes a ZIP archive with the given entries. False when libzip fails.
inline bool WriteZip(const std::filesystem::path& path,
                     const std::map<std::string, std::string>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0; // the buffers are read here, still alive
}

// The entries of a resource archive for a platform: server.xml (with an
// optional backup gate), announcementserver.xml and public.pem.
inline std::map<std::string, std::string>
PlatformEntries(const network::GateAddress& gate, const network::GateAddress& announcement,
                const std::string& publicPem,
                const std::optional<network::GateAddress>& backup = std::nullopt) {
    return {
        {services::kServerConfigEntry,
         Enciphered(services::GateConfigXml("server", {gate, backup}))},
        {services::kAnnouncementConfigEntry,
         Enciphered(services::GateConfigXml("announcement", {announcement, std::nullopt}))},
        {services::kPublicKeyEntry, publicPem},
    };
}

// A plain HTTP server on a free loopback port, answering with the handlers a
// test installs. Stopped and joined when it goes.
class FakeHttpServer {
public:
    FakeHttpServer() = default;
    ~FakeHttpServer() { Stop(); }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    httplib::Server& Server() { return m_server; }

    // Binds and serves; call after installing the handlers.
    void Start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) { // stop() is ignored until the loop runs
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Stop() {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    // Set when the server is stopping: handlers that hold a reply end then.
    bool Stopping() const { return m_stopping; }

    int Port() const { return m_port; }
    network::GateAddress Address() const { return {"127.0.0.1", m_port}; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
};

// A gate whose list and per-type answers the test sets (bodies sent as
// they are, JSON or not).
class FakeGate {
public:
    FakeGate() {
        m_http.Server().Get("/server/list",
                            [this](const httplib::Request&, httplib::Response& res) {
                                ++m_listRequests;
                                res.set_content(ListBody(), "application/json");
                            });
        m_http.Server().Get("/server/request",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                std::lock_guard lock(m_mutex);
                                m_typeRequests.push_back(req.get_param_value("type"));
                                res.set_content(m_typeBody, "application/json");
                            });
        m_http.Start();
    }

    void SetList(std::string body) {
        std::lock_guard lock(m_mutex);
        m_listBody = std::move(body);
    }
    void SetTypeAnswer(std::string body) {
        std::lock_guard lock(m_mutex);
        m_typeBody = std::move(body);
    }
    int ListRequests() const { return m_listRequests; }
    std::vector<std::string> TypeRequests() const {
        std::lock_guard lock(m_mutex);
        return m_typeRequests;
    }
    network::GateAddress Address() const { return m_http.Address(); }

private:
    std::string ListBody() const {
        std::lock_guard lock(m_mutex);
        return m_listBody;
    }

    mutable std::mutex m_mutex;
    std::string m_listBody = "[]";
    std::string m_typeBody = "{}";
    std::vector<std::string> m_typeRequests;
    std::atomic<int> m_listRequests{0};
    FakeHttpServer m_http;
};

// One gate list entry as JSON.
inline std::string ServerJson(int type, const std::string& host, int port) {
    return "{\"type\":" + std::to_string(type) + ",\"ip\":\"" + host +
           "\",\"port\":" + std::to_string(port) + "}";
}

// A JSON array of the given elements.
inline std::string JsonList(std::initializer_list<std::string> elements) {
    std::string text = "[";
    for (const std::string& element : elements) {
        if (text.size() > 1) {
            text.push_back(',');
        }
        text.append(element);
    }
    text.push_back(']');
    return text;
}

// Records what the services show, from any thread.
class RecordingSink {
public:
    struct Shown {
        std::string text;
        int icon = 0;
        bool operator==(const Shown&) const = default;
    };

    std::function<void(const std::string&, int)> Function() {
        return [this](const std::string& text, int icon) {
            std::lock_guard lock(m_mutex);
            m_shown.push_back({text, icon});
        };
    }
    std::vector<Shown> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_shown, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Shown> m_shown;
};

// Polls `done` every few milliseconds until it holds or `limit` passes (a
// guard against a hang, not a measurement). True when it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace servicestest
