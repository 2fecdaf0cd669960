// The HTTP operations against a real HTTP server on loopback.

#include "support/network/HttpClient.h"

#include "tests/common/TempDir.h"

#include <atomic>
#include <chrono>
#include <httplib.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Runs a cpp-httplib server on a free loopback port in a background thread for as long as the
// object lives. Its routes serve JSON, a 500 page, a redirect, raw bytes, a stalled body and a
// multipart echo.
class LocalServer {
public:
    LocalServer() {
        m_server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"result\":true}", "application/json");
        });
        m_server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html>oops</html>", "text/html");
        });
        m_server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/text");
        });
        m_server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("\0\1\2\xff", 4), "application/octet-stream");
        });
        // /stall sends one byte and then holds its provider until m_stopping is set, so a client
        // sees a live connection that stops delivering.
        m_server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset == 0) {
                        sink.write("x", 1);
                        return true;
                    }
                    // Send nothing more until the test ends.
                    while (!m_stopping) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    return false;
                });
        });
        // Answers with the parts in the order they arrived:
        // "name=content[@filename];" each.
        m_server.Post("/form", [this](const httplib::Request&, httplib::Response& res,
                                      const httplib::ContentReader& read) {
            // Counted before the body is read, so every POST that reaches the handler shows in
            // Posts().
            ++m_posts;
            std::string parts;
            read(
                [&](const httplib::MultipartFormData& part) {
                    // A new part closes the previous one: that part's file name, if it had one, is
                    // written as "@name;" before the next "name=" begins.
                    if (!parts.empty()) {
                        parts += m_pendingFile.empty() ? ";" : "@" + m_pendingFile + ";";
                    }
                    m_pendingFile = part.filename;
                    parts += part.name + "=";
                    return true;
                },
                [&](const char* data, size_t length) {
                    parts.append(data, length);
                    return true;
                });
            // Closes the last part the same way; a form with no parts yields an empty body.
            if (!parts.empty()) {
                parts += m_pendingFile.empty() ? ";" : "@" + m_pendingFile + ";";
            }
            res.set_content(parts, "text/plain");
        });
        // bind_to_any_port picks a free port, so concurrent test runs do not collide; Url builds
        // its addresses from m_port.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing until the accept loop runs, so wait for it.
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LocalServer() {
        // Setting m_stopping first releases a /stall provider that holds the server thread, so
        // stop() and join() can finish.
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Posts() const { return m_posts; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_posts{0};
    std::string m_pendingFile; // file name of the part being read
};

class HttpClientTest : public ::testing::Test {
protected:
    // The limits are process-wide and the stall test changes them, so each test restores the
    // values saved here.
    void SetUp() override { m_saved = network::GetHttpLimits(); }
    void TearDown() override { network::SetHttpLimits(m_saved); }

    LocalServer server;

private:
    network::HttpLimits m_saved;
};

} // namespace

TEST_F(HttpClientTest, GetCollectsTheBodyAndFollowsRedirects) {
    std::string text;
    ASSERT_TRUE(network::HttpGet(server.Url("/text"), text)) << network::LastHttpError();
    EXPECT_EQ(text, "{\"result\":true}");
    text.clear();
    ASSERT_TRUE(network::HttpGet(server.Url("/moved"), text));
    EXPECT_EQ(text, "{\"result\":true}");
    core::Buffer bytes;
    ASSERT_TRUE(network::HttpGetBytes(server.Url("/bytes"), bytes));
    EXPECT_EQ(bytes.View(), std::string_view("\0\1\2\xff", 4));
    // A successful transfer leaves LastHttpError empty.
    EXPECT_EQ(network::LastHttpError(), "");
}

TEST_F(HttpClientTest, ErrorStatusWithABodyIsStillATransfer) {
    std::string text;
    // A 500 reply that has a body still counts as a completed transfer, and its body is returned
    // like any other.
    ASSERT_TRUE(network::HttpGet(server.Url("/error"), text));
    EXPECT_EQ(text, "<html>oops</html>");
}

TEST_F(HttpClientTest, FailedTransfersCollectNothing) {
    std::string text = "keep";
    // Port 1 on loopback: nothing listens there.
    EXPECT_FALSE(network::HttpGet("http://127.0.0.1:1/text", text));
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(network::LastHttpError().empty());
    EXPECT_FALSE(network::HttpPostForm("http://127.0.0.1:1/form", {{"a", "1"}}, text));
    EXPECT_EQ(text, "keep");
}

TEST_F(HttpClientTest, StalledTransferIsAbandoned) {
    // With these limits set, the stalled /stall transfer must fail instead of hanging, and the
    // output must stay as it was.
    network::SetHttpLimits({2000, 1});
    std::string text = "keep";
    EXPECT_FALSE(network::HttpGet(server.Url("/stall"), text));
    EXPECT_EQ(text, "keep");
}

TEST_F(HttpClientTest, FormPartsGoInAscendingNameOrder) {
    std::string text;
    ASSERT_TRUE(network::HttpPostForm(server.Url("/form"),
                                      {{"zeta", "3"}, {"alpha", "中文"}, {"mid", "a&b=c"}}, text));
    // The parts arrive sorted by name even though they were given as zeta, alpha, mid; values
    // holding & and = travel unchanged as multipart content.
    EXPECT_EQ(text, "alpha=中文;mid=a&b=c;zeta=3;");
}

TEST_F(HttpClientTest, PostFileSendsFieldsThenTheFile) {
    testkit::TempDir dir;
    testkit::WriteText(dir / "cover.jpg", "JPEGDATA");
    std::string text;
    ASSERT_TRUE(network::HttpPostFile(server.Url("/form"), "file", (dir / "cover.jpg").string(),
                                      {{"fid", "3,01"}}, text));
    // The field part comes before the file part. The echo shows that part's multipart file name as
    // "file", the field name, and not cover.jpg.
    EXPECT_EQ(text, "fid=3,01;file=JPEGDATA@file;");
}

TEST_F(HttpClientTest, PostFileWithoutReadableFileSendsNothing) {
    testkit::TempDir dir;
    std::string text = "keep";
    EXPECT_FALSE(network::HttpPostFile(server.Url("/form"), "file", (dir / "missing.jpg").string(),
                                       {}, text));
    EXPECT_EQ(text, "keep");
    // The missing file is noticed before any request is made, so the server saw no POST.
    EXPECT_EQ(server.Posts(), 0);
}
