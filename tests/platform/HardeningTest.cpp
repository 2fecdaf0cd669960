// yarnly-local under attack and under faults: slow and idle peers, stalled
// large frames, the data folder's modes, the old-password rule, bounded texts
// cut at character boundaries, --host and a full disk. Every case runs
// against a real yarnly-local on loopback.

#include "platform/SqliteDatabase.h"
#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "support/core/FileDescriptor.h"
#include "support/core/Utf8.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/TCPConn.h"
#include "tests/common/PlatformFixture.h"
#include "tests/common/TempDir.h"
#include "tests/platform/WireClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using platform_test::WireClient;
using testkit::PlatformFixture;

namespace {

constexpr const char* kHardeningPhone = "+8613900139000";
constexpr const char* kPassword = "secret-1";

using Fd = core::FileDescriptor;

// A TCP connection to 127.0.0.1:port from the local address `from`
// (127.0.0.x: every address of 127/8 is this machine, so a test can play
// several peers). Invalid when the connect fails.
Fd ConnectFrom(const char* from, int port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (fd.Get() < 0 || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        return Fd();
    }
    return fd;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// True when the peer closes (or resets) within `ms`.
bool ClosedWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) {
        return false;
    }
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// The resident memory of a process in KiB, from /proc.
long RssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A request the main server answers without a session: code 100.
int AnswerWithoutSession(int port, unsigned timeoutMs, std::chrono::milliseconds& took) {
    C2M_Req_Author_GetBookList_v2 request;
    request.header = {"+8613800000000", "0123456789abcdef0123456789abcdef",
                      "0123456789abcdef0123456789abcdef"};
    std::unique_ptr<network::Packet> reply;
    const auto start = std::chrono::steady_clock::now();
    const int result = network::TCPConn::Exchange(request, "127.0.0.1", static_cast<unsigned>(port),
                                                  timeoutMs, reply);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    auto* answer = dynamic_cast<protocol::ReplyBase*>(reply.get());
    return result != network::kOk ? result : (answer != nullptr ? answer->code : -1);
}

class Hardening : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_platform.Start(&error)) << error;
    }
    void TearDown() override { EXPECT_TRUE(m_platform.Stop()) << "clean exit"; }

    PlatformFixture m_platform;
};

} // namespace

// 300 peers that connect and then send nothing or one byte a second hold no
// worker: a good client is answered at once on both binary servers, and the
// figure is printed. One address past its connection cap is closed at once.
TEST_F(Hardening, SlowPeersDoNotLockOutAGoodClient) {
    const int mainPort = m_platform.GetPorts().main;
    std::vector<Fd> slow;
    for (int i = 0; i < 300; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i / 30);
        Fd fd = ConnectFrom(from.c_str(), i % 2 == 0 ? mainPort : m_platform.GetPorts().login);
        ASSERT_GE(fd.Get(), 0) << i;
        if (i % 3 == 0) {
            SendAll(fd.Get(), {0}); // the first byte of a header, and no more
        }
        slow.push_back(std::move(fd));
    }
    std::chrono::milliseconds worst{0};
    for (int round = 0; round < 10; ++round) {
        std::chrono::milliseconds took{0};
        EXPECT_EQ(AnswerWithoutSession(mainPort, 10000, took), 100) << round;
        worst = std::max(worst, took);
        // The slow ones trickle on, one byte each.
        for (std::size_t i = 0; i < slow.size(); i += 3) {
            SendAll(slow[i].Get(), {0});
        }
    }
    WireClient client(m_platform);
    EXPECT_EQ(client.RequestVerifyCode(0, "+8613700137000"), 0);
    std::printf("[ figure ] good client with 300 slow sockets held: worst of 10 requests %lld ms\n",
                static_cast<long long>(worst.count()));

    // One address may hold 64 connections; the next ones are closed at once.
    std::vector<Fd> flood;
    int closedAtOnce = 0;
    for (int i = 0; i < 80; ++i) {
        flood.push_back(ConnectFrom("127.0.0.200", mainPort));
        ASSERT_GE(flood.back().Get(), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const Fd& fd : flood) {
        closedAtOnce += ClosedWithin(fd.Get(), 0) ? 1 : 0;
    }
    EXPECT_EQ(closedAtOnce, 16);
}

// Peers that announce 64 MiB frames and stall take at most the in-flight
// budget, whatever their number; the login server refuses any frame above
// its small limit before reading it; and memory goes back when they close.
TEST_F(Hardening, StalledLargeFramesTakeABoundedBudget) {
    const long before = RssKiB(m_platform.Pid());
    ASSERT_GT(before, 0);

    // A save announcing 64 MiB (id 0x2204), then 8 MiB of it, then nothing.
    std::vector<std::uint8_t> header = {0x04, 0x00, 0x00, 0x00, 0x22, 0x04};
    const std::vector<std::uint8_t> chunk(8u << 20, 0x5a);
    std::vector<Fd> stalled;
    for (int i = 0; i < 32; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i);
        Fd fd = ConnectFrom(from.c_str(), m_platform.GetPorts().main);
        ASSERT_GE(fd.Get(), 0);
        ASSERT_TRUE(SendAll(fd.Get(), header));
        // Sent from a thread each: a peer held back by the budget blocks.
        stalled.push_back(std::move(fd));
    }
    std::vector<std::thread> senders;
    for (const Fd& fd : stalled) {
        senders.emplace_back([&chunk, socket = fd.Get()] {
            timeval limit{3, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            SendAll(socket, chunk);
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long held = RssKiB(m_platform.Pid());

    // The login server takes nothing above 16 KiB.
    Fd login = ConnectFrom("127.0.0.1", m_platform.GetPorts().login);
    ASSERT_TRUE(SendAll(login.Get(), {0x00, 0x10, 0x00, 0x00, 0x10, 0x01}));
    EXPECT_TRUE(ClosedWithin(login.Get(), 2000));

    stalled.clear();
    // The platform notices the closed connections and frees their frames in
    // its own time: on a loaded machine that takes longer than a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long after = RssKiB(m_platform.Pid());
#if !defined(__SANITIZE_ADDRESS__)
    for (int i = 0; i < 200 && after - before >= 64L * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = RssKiB(m_platform.Pid());
    }
#endif
    std::printf("[ figure ] RSS before %ld MiB, with 32 stalled 64 MiB frames %ld MiB, after they "
                "closed %ld MiB\n",
                before / 1024, held / 1024, after / 1024);
    // The budget is 256 MiB; without it the frames would hold 32 x 8 MiB
    // and more as they grew.
    EXPECT_LT(held - before, 320L * 1024);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator keeps freed memory in quarantine, so only
    // the plain build can show it going back.
    EXPECT_LT(after - before, 64L * 1024);
#endif
}

// The data folder and the database are the owner's alone, and the database
// keeps no session token: whoever reads it cannot log in with what it holds.
TEST_F(Hardening, DataFolderIsPrivateAndKeepsNoToken) {
    WireClient client(m_platform);
    ASSERT_TRUE(client.RegisterAndLogin(kHardeningPhone, kPassword));
    const std::string token = client.State().Session().token;
    ASSERT_FALSE(token.empty());

    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const auto& dir = m_platform.DataDir();
    for (const char* folder : {"", "files", "clientlogs"}) {
        EXPECT_EQ(mode(dir / folder), 0700u) << folder;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "public.pem") {
            EXPECT_EQ(mode(entry.path()) & 077, 0u) << entry.path();
        }
    }
    EXPECT_EQ(mode(dir / "yarnly.db-wal"), 0600u);

    platform::SqliteDatabase db;
    std::string error;
    ASSERT_TRUE(db.Open(dir / "yarnly.db", error)) << error;
    auto select = db.Prepare("SELECT token FROM sessions UNION ALL SELECT last_saver FROM books");
    int rows = 0;
    while (select.Next() == platform::SqliteStatement::Step::Row) {
        EXPECT_NE(select.Text(0), token);
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// A logged-in password change proves the old password: empty or wrong is
// refused, the right one changes it.
TEST_F(Hardening, PasswordChangeNeedsTheOldPassword) {
    WireClient client(m_platform);
    ASSERT_TRUE(client.RegisterAndLogin(kHardeningPhone, kPassword));
    const struct {
        const char* oldPassword;
        int code;
    } cases[] = {{"", 10116}, {"wrong", 10116}, {kPassword, 10106}};
    for (const auto& c : cases) {
        C2L_Req_ModifyPassword change;
        const MainHeader header = client.Header();
        change.account = header.account;
        change.signature = header.signature;
        change.token = header.token;
        if (*c.oldPassword != '\0') {
            change.oldPassword = platform_test::PasswordCipher(m_platform, c.oldPassword);
        }
        change.newPassword = platform_test::PasswordCipher(m_platform, "secret-2");
        EXPECT_EQ(client.ReplyCode(change), c.code) << c.oldPassword;
    }
    WireClient other(m_platform, "fedcba9876543210fedcba9876543210", "imei-2");
    EXPECT_TRUE(other.LoginWithPassword(kHardeningPhone, "secret-2"));
}

// A bounded text is cut at a character boundary, so a long Chinese name
// comes back as UTF-8; texts that are not UTF-8 are refused.
TEST_F(Hardening, TextsAreCutAtCharactersAndMustBeUtf8) {
    WireClient client(m_platform);
    std::string name;
    for (int i = 0; i < 22; ++i) {
        name += "名"; // 3 bytes each: 66 bytes against a bound of 64
    }
    ASSERT_EQ(client.RequestVerifyCode(0, kHardeningPhone), 0);
    const std::uint32_t code = platform_test::PendingVerifyCode(m_platform, kHardeningPhone, 0);
    ASSERT_NE(code, 0u);
    ASSERT_EQ(client.Register(client.RegisterRequest(kHardeningPhone, kPassword, code, name)), 0);
    WireClient again(m_platform);
    ASSERT_TRUE(again.LoginWithPassword(kHardeningPhone, kPassword));
    const std::string nickname = again.State().User()->nickname;
    EXPECT_TRUE(core::IsValidUtf8(nickname));
    EXPECT_EQ(nickname, name.substr(0, 63));

    C2M_Req_SetUserProperty property;
    property.header = again.Header();
    property.property = "{\"nickname\":\"\xe5\x90\"}";
    EXPECT_EQ(again.ReplyCode(property), 14019);
    C2M_Req_Author_NewBook book;
    book.header = again.Header();
    book.name = "\xff\xfe";
    book.type = 1;
    EXPECT_EQ(again.ReplyCode(book), 20002);
}

namespace {

// The status of the HTTP reply that arrives on `fd` within `ms`; 0 when none
// (or the connection ended first).
int HttpStatus(int fd, int ms) {
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (reply.find("\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return 0;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return 0;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// A chunked body or a declared length above the service's limit is refused
// from the header alone: the server answers before it reads the body, and
// its memory does not grow with what the peer keeps sending (up to 400 MiB).
TEST_F(Hardening, LargeHttpBodiesAreRefusedBeforeTheyAreRead) {
    const auto& ports = m_platform.GetPorts();
    const struct {
        const char* name;
        int port;
        std::string header;
        int status;
    } cases[] = {
        {"chunked log upload", ports.log,
         "POST /clientlog HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
         "Content-Type: multipart/form-data; boundary=b\r\n\r\n",
         411},
        {"chunked file upload", ports.file,
         "POST /3,0123456789ab HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"400 MiB declared to the log server", ports.log,
         "POST /clientlog HTTP/1.1\r\nHost: x\r\nContent-Length: 419430400\r\n"
         "Content-Type: multipart/form-data; boundary=b\r\n\r\n",
         413},
        {"2 MiB declared to the gate", ports.gate,
         "POST /server/list HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n", 413},
        {"two lengths", ports.file,
         "POST /3,0123456789ab HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n"
         "Content-Length: 400\r\n\r\n",
         400},
    };
    const long before = RssKiB(m_platform.Pid());
    for (const auto& c : cases) {
        Fd fd = ConnectFrom("127.0.0.1", c.port);
        ASSERT_GE(fd.Get(), 0) << c.name;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SendAll(fd.Get(), Bytes(c.header))) << c.name;
        // The body follows at full speed, as an attacker would send it,
        // until the server closes the connection.
        std::atomic<std::size_t> sent{0};
        std::thread sender([&sent, socket = fd.Get()] {
            timeval limit{5, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            const std::string chunk = "100000\r\n" + std::string(0x100000, 'z') + "\r\n";
            while (sent < 400u * 1024 * 1024) {
                const ssize_t n = ::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                sent += static_cast<std::size_t>(n);
            }
        });
        const int status = HttpStatus(fd.Get(), 10000);
        const auto answered = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // The sender ends when the server closes (or after 5 s stalled).
        sender.join();
        EXPECT_EQ(status, c.status) << c.name;
        // What the server took is what the sockets' buffers and its short
        // drain hold, not the 400 MiB.
        EXPECT_LT(sent.load(), 64u * 1024 * 1024) << c.name;
        std::printf("[ figure ] %s: answered %d after %lld ms, %zu KiB sent before the close\n",
                    c.name, status, static_cast<long long>(answered.count()), sent.load() / 1024);
    }
    const long after = RssKiB(m_platform.Pid());
    std::printf("[ figure ] RSS before %ld MiB, after the refused bodies %ld MiB\n", before / 1024,
                after / 1024);
    EXPECT_LT(after - before, 32L * 1024);
}

// Sockets that send their HTTP header one byte a second hold no worker: the
// gate answers a good request at once while 20 of them trickle from each of
// three addresses, one address past its cap is closed at once, and the
// trickling ones are closed when their header deadline passes.
TEST_F(Hardening, SlowHttpPeersDoNotStallTheGate) {
    const int gate = m_platform.GetPorts().gate;
    const std::string header = "GET /server/list HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<Fd> slow;
    for (int i = 0; i < 60; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i / 20);
        slow.push_back(ConnectFrom(from.c_str(), gate));
        ASSERT_GE(slow.back().Get(), 0) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int closedAtOnce = 0;
    for (const Fd& fd : slow) {
        closedAtOnce += ClosedWithin(fd.Get(), 0) ? 1 : 0;
    }
    EXPECT_EQ(closedAtOnce, 3 * (20 - 16)) << "16 connections per address";

    std::chrono::milliseconds worst{0};
    int served = 0;
    for (std::size_t second = 0; second < 8; ++second) {
        for (const Fd& fd : slow) {
            if (second < header.size()) {
                SendAll(fd.Get(), {static_cast<std::uint8_t>(header[second])});
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const auto reply = m_platform.Get(gate, "/server/list");
        worst = std::max(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start));
        served += reply.status == 200 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(served, 8);
    std::printf("[ figure ] gate with 48 one-byte-a-second sockets held: worst of 8 requests "
                "%lld ms\n",
                static_cast<long long>(worst.count()));
    int closedByDeadline = 0;
    for (const Fd& fd : slow) {
        closedByDeadline += ClosedWithin(fd.Get(), 2000) ? 1 : 0;
    }
    EXPECT_EQ(closedByDeadline, 60) << "the 5 s header deadline passed";
}

namespace {

// A multipart POST sent from the local address `from`; the reply's status.
int PostFormFrom(const char* from, int port, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string body;
    for (const auto& [name, value] : parts) {
        body += "--b\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--b--\r\n";
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                "Content-Type: multipart/form-data; boundary=b\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body;
    Fd fd = ConnectFrom(from, port);
    if (fd.Get() < 0 || !SendAll(fd.Get(), Bytes(request))) {
        return 0;
    }
    return HttpStatus(fd.Get(), 10000);
}

} // namespace

// File and log uploads carry no session, so the platform requires what the
// editor always sends, binds a file id to the address it was given to, and
// bounds each address: assignments per minute, logs per hour.
TEST_F(Hardening, UploadsNeedWhatTheEditorSendsAndHaveQuotas) {
    const auto& ports = m_platform.GetPorts();
    const std::pair<std::string, std::string> file{"file", "crash report"};
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> parts;
        int status;
    } logs[] = {
        {"no fields", {file}, 400},
        {"no file", {{"appversion", "1.0"}, {"phonecode", "windows"}, {"system", "windows"}}, 400},
        {"another system",
         {{"appversion", "1.0"}, {"phonecode", "windows"}, {"system", "linux"}, file},
         400},
        {"what the editor sends",
         {{"appversion", "1.0"}, {"phonecode", "windows"}, {"system", "windows"}, file},
         200},
    };
    for (const auto& c : logs) {
        EXPECT_EQ(PostFormFrom("127.0.0.7", ports.log, "/clientlog", c.parts), c.status) << c.name;
    }
    int logsTaken = 1;
    while (logsTaken < 40 &&
           PostFormFrom("127.0.0.7", ports.log, "/clientlog", logs[3].parts) == 200) {
        ++logsTaken;
    }
    EXPECT_EQ(logsTaken, 20) << "logs per address and hour";
    EXPECT_EQ(PostFormFrom("127.0.0.8", ports.log, "/clientlog", logs[3].parts), 200)
        << "another address is not held up";

    // A fid is completed from the address that asked for it only.
    const auto assign = m_platform.Get(ports.file, "/dir/assign");
    ASSERT_EQ(assign.status, 200);
    const std::size_t at = assign.body.find("\"fid\":\"") + 7;
    const std::string fid = assign.body.substr(at, assign.body.find('"', at) - at);
    EXPECT_EQ(PostFormFrom("127.0.0.9", ports.file, "/" + fid, {{"uploadfile", "x"}}), 403);
    EXPECT_EQ(PostFormFrom("127.0.0.1", ports.file, "/" + fid, {{"uploadfile", "x"}, file}), 400)
        << "uploadfile is the only part";
    EXPECT_EQ(PostFormFrom("127.0.0.1", ports.file, "/" + fid, {{"uploadfile", "x"}}), 201);

    int assigned = 1;
    while (assigned < 200 && m_platform.Get(ports.file, "/dir/assign").status == 200) {
        ++assigned;
    }
    EXPECT_EQ(assigned, 120) << "assignments per address and minute";
}

namespace {

// The WeChat stand-in as a browser drives it: the login page (with or
// without the cookie the browser kept), the confirmation, the code exchange
// and the PC login. The account, or empty when any step is refused.
std::string WeixinAccount(const PlatformFixture& platform, std::string& cookie,
                          const std::string& nickname) {
    httplib::Client web(platform.Host(), platform.GetPorts().web);
    httplib::Headers browser;
    if (!cookie.empty()) {
        browser.emplace("Cookie", "yarnly_wx=" + cookie);
    }
    const auto page = web.Get("/book/h5/weixin/loginweb", browser);
    std::smatch kept;
    std::smatch value;
    const std::string setCookie = page ? page->get_header_value("Set-Cookie") : std::string();
    if (!page || !std::regex_search(setCookie, kept, std::regex("yarnly_wx=([0-9a-f]+)")) ||
        !std::regex_search(page->body, value, std::regex("name=\"page\" value=\"([0-9a-f]+)\""))) {
        return {};
    }
    cookie = kept[1];
    const auto confirmed =
        web.Get("/book/h5/weixin/confirm?page=" + value[1].str() + "&nickname=" + nickname,
                {{"Cookie", "yarnly_wx=" + cookie}});
    std::smatch code;
    const std::string location = confirmed ? confirmed->get_header_value("Location") : "";
    if (!std::regex_search(location, code, std::regex("code=([0-9a-f]+)"))) {
        return {};
    }
    const auto exchanged =
        web.Get("/book/h5/weixin/oauth2?grant_type=authorization_code&code=" + code[1].str());
    std::smatch token;
    std::smatch openId;
    std::smatch unionId;
    const std::string body = exchanged ? exchanged->body : std::string();
    if (!std::regex_search(body, token, std::regex("\"access_token\":\"([^\"]+)\"")) ||
        !std::regex_search(body, openId, std::regex("\"openid\":\"([^\"]+)\"")) ||
        !std::regex_search(body, unionId, std::regex("\"unionid\":\"([^\"]+)\""))) {
        return {};
    }
    const auto login =
        web.Post("/book/h5/userlogin/weixin/pc", httplib::Params{{"openid", openId[1]},
                                                                 {"unionid", unionId[1]},
                                                                 {"opentoken", token[1]},
                                                                 {"nickname", nickname},
                                                                 {"skip", "1"}});
    std::smatch account;
    if (!login ||
        !std::regex_search(login->body, account, std::regex("\"account\":\"([^\"]+)\""))) {
        return {};
    }
    return account[1];
}

} // namespace

// Knowing a WeChat user's nickname logs nobody in: a confirmation without
// the browser's cookie and page value is refused, and another browser that
// types the same nickname is another WeChat user with another account.
TEST_F(Hardening, AWeixinNicknameLogsNobodyIn) {
    const std::string nickname = "%E5%B0%8F%E6%98%8E"; // 小明
    std::string victim;
    const std::string account = WeixinAccount(m_platform, victim, nickname);
    ASSERT_FALSE(account.empty());
    std::string same = victim;
    EXPECT_EQ(WeixinAccount(m_platform, same, nickname), account) << "the same browser again";

    httplib::Client web(m_platform.Host(), m_platform.GetPorts().web);
    const auto bare = web.Get("/book/h5/weixin/confirm?nickname=" + nickname);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 403);
    EXPECT_TRUE(bare->get_header_value("Location").empty());

    std::string attacker;
    const std::string other = WeixinAccount(m_platform, attacker, nickname);
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, account);
    EXPECT_NE(attacker, victim);
}

namespace {

// One login sent from the local address `from`; the reply's code, or -1.
int LoginFrom(const char* from, int port, C2L_Req_LoginPC request) {
    request.signature = protocol::LoginSignature(request);
    std::vector<std::uint8_t> frame;
    Fd fd = ConnectFrom(from, port);
    if (fd.Get() < 0 || network::EncodeFrame(request, frame) != network::kOk ||
        !SendAll(fd.Get(), frame)) {
        return -1;
    }
    std::vector<std::uint8_t> reply;
    std::uint8_t buffer[4096];
    while (true) {
        pollfd p{fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            return -1;
        }
        const ssize_t n = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            return -1;
        }
        reply.insert(reply.end(), buffer, buffer + n);
        std::unique_ptr<network::Packet> answer;
        if (network::DecodeFrame(reply.data(), reply.size(), answer) == network::kOk) {
            auto* login = dynamic_cast<L2C_Resp_LoginPC*>(answer.get());
            return login != nullptr ? login->code : -1;
        }
    }
}

} // namespace

// Wrong passwords are checked at a bounded rate: after five failures an
// account's attempts wait 1 s, 2 s, 4 s ... (from every address), and an
// address that fails ten times waits whatever account it names. Early
// attempts are answered 10003 without their password being checked, so the
// right password does not get in during the wait either. The figure: how
// many attempts a fast guesser gets checked per second.
TEST_F(Hardening, WrongPasswordsBackOffPerAccountAndPerAddress) {
    WireClient owner(m_platform);
    ASSERT_TRUE(owner.RegisterAndLogin(kHardeningPhone, kPassword));
    const int port = m_platform.GetPorts().login;

    const int attempts = 60;
    int checked = 0;
    int refused = 0;
    int rightDuringTheWait = -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < attempts; ++i) {
        const int code =
            LoginFrom("127.0.0.11", port, owner.PasswordLoginRequest(kHardeningPhone, "guess"));
        checked += code == 10002 ? 1 : 0;
        refused += code == 10003 ? 1 : 0;
        if (code == 10002 && checked == 6) {
            // The sixth failure began a wait of 2 s: the right password,
            // from another address, comes well within it.
            rightDuringTheWait = LoginFrom("127.0.0.12", port,
                                           owner.PasswordLoginRequest(kHardeningPhone, kPassword));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figure ] %d wrong passwords in %.1f s: %d checked (%.2f per second), %d "
                "refused while backing off\n",
                attempts, seconds, checked, checked / seconds, refused);
    EXPECT_EQ(checked + refused, attempts);
    // Five free, then waits of 1, 2, 4 ... s: a handful are checked in the
    // few seconds the attempts take.
    EXPECT_GE(refused, attempts - 10);
    EXPECT_EQ(rightDuringTheWait, 10003) << "the account waits from every address";

    // One address naming many accounts that do not exist: ten are looked
    // up, the next waits, whichever account it names.
    int unknown = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string account = "+86139000001" + std::to_string(10 + i);
        unknown +=
            LoginFrom("127.0.0.13", port, owner.PasswordLoginRequest(account, "guess")) == 10001
                ? 1
                : 0;
    }
    EXPECT_EQ(unknown, 10);
    EXPECT_EQ(LoginFrom("127.0.0.13", port, owner.PasswordLoginRequest("+8613900000198", "guess")),
              10003);
    EXPECT_EQ(LoginFrom("127.0.0.14", port, owner.PasswordLoginRequest("+8613900000199", "guess")),
              10001)
        << "another address is not slowed down";
}

// A large book being written does not hold up the others: small requests
// that read the database (a session check and a book list) are answered
// while a 48 MiB save is received and stored. The figures: the save's time,
// and how many small requests were answered meanwhile and the slowest.
TEST_F(Hardening, SmallRequestsAreAnsweredWhileALargeBookIsStored) {
    WireClient author(m_platform);
    ASSERT_TRUE(author.RegisterAndLogin(kHardeningPhone, kPassword));
    const std::int64_t id = author.NewBook("大书");
    ASSERT_NE(id, 0);
    C2M_Req_Author_SaveBook save;
    save.header = author.Header();
    save.bookId = id;
    save.version = static_cast<std::int32_t>(author.Book(id).version);
    std::string bytes(48u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    save.content.Set(bytes.data(), bytes.size());
    C2M_Req_Author_GetBookList_v2 list;
    list.header = author.Header();
    const unsigned port = static_cast<unsigned>(m_platform.GetPorts().main);

    std::atomic<bool> saving{true};
    const auto begin = std::chrono::steady_clock::now();
    int saveCode = -1;
    std::chrono::milliseconds saveTook{0};
    std::thread saver([&] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<network::Packet> reply;
        const int result = network::TCPConn::Exchange(save, "127.0.0.1", port, 60000, reply);
        auto* answer = dynamic_cast<protocol::ReplyBase*>(reply.get());
        saveCode = result != network::kOk ? result : (answer != nullptr ? answer->code : -1);
        saveTook = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        saving = false;
    });
    int answered = 0;
    int failed = 0;
    std::chrono::milliseconds worst{0};
    std::string slow; // answers above 100 ms: when they were asked, and how long they took
    while (saving) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<network::Packet> reply;
        const int result = network::TCPConn::Exchange(list, "127.0.0.1", port, 30000, reply);
        auto* answer = dynamic_cast<protocol::ReplyBase*>(reply.get());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (!saving) {
            break; // answered after the save: not a figure of the overlap
        }
        if (result == network::kOk && answer != nullptr && answer->code == 20146) {
            ++answered;
            worst = std::max(worst, took);
            if (took.count() > 100) {
                slow += " " + std::to_string(took.count()) + " ms at " +
                        std::to_string(
                            std::chrono::duration_cast<std::chrono::milliseconds>(start - begin)
                                .count()) +
                        " ms;";
            }
        } else {
            ++failed;
        }
    }
    saver.join();
    EXPECT_EQ(saveCode, 20005) << "the save was stored";
    EXPECT_EQ(failed, 0);
    std::printf("[ figure ] a 48 MiB save took %lld ms; meanwhile %d book-list requests were "
                "answered, the slowest in %lld ms; above 100 ms:%s\n",
                static_cast<long long>(saveTook.count()), answered,
                static_cast<long long>(worst.count()), slow.empty() ? " none" : slow.c_str());
}

namespace {

struct ProgramRun {
    int status = -1;
    std::string err;
};

// Runs yarnly-local with `args` (and, when `fileLimit` > 0, a file size
// limit that makes writes past it fail as on a full disk), ending it after
// `ms` if it still runs.
ProgramRun RunProgram(const std::vector<std::string>& args, rlim_t fileLimit = 0, int ms = 5000) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    const std::string program = PlatformFixture::ProgramPath().string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        if (fileLimit > 0) {
            const rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[4096];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              end - std::chrono::steady_clock::now())
                                              .count());
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            ::kill(pid, SIGTERM);
            break;
        }
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// Listening on an address other machines reach needs --allow-remote, and
// then says so.
TEST(HardeningCommandLine, HostIsLoopbackUnlessRemoteIsAllowed) {
    testkit::TempDir dir;
    const std::string data = (dir.Path() / "d").string();
    const ProgramRun refused = RunProgram({"--data", data, "--host", "0.0.0.0"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--allow-remote"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(data)) << "refused before anything is made";

    const ProgramRun allowed =
        RunProgram({"--data", data, "--host", "0.0.0.0", "--allow-remote"}, 0, 3000);
    EXPECT_NE(allowed.err.find("warning: listening on 0.0.0.0"), std::string::npos) << allowed.err;
    EXPECT_EQ(allowed.status, 0) << allowed.err;

    for (const char* loopback : {"127.0.0.1", "localhost"}) {
        const ProgramRun local = RunProgram({"--data", data, "--host", loopback}, 0, 3000);
        EXPECT_EQ(local.err.find("warning"), std::string::npos) << loopback << local.err;
    }
}

// A start on a full disk says so and names the file, instead of SQLite's
// "cannot rollback" that follows the real failure.
TEST(HardeningFaults, AFullDiskIsNamed) {
    testkit::TempDir dir;
    const std::string data = (dir.Path() / "d").string();
    const ProgramRun run = RunProgram({"--data", data}, 48 * 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("disk full"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("yarnly.db"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot rollback"), std::string::npos) << run.err;
}
