// The file server: uploads under one file id, the "CloudFile" download cache
// and its queue (at most nine downloads at once, the stall rule, temporary
// names), against a real yarnly-local and, for the faults a real server never
// shows, small HTTP servers on loopback.

#include "web/CloudFileManager.h"

#include "services/ServerRegistry.h"
#include "support/core/DebugOutput.h"
#include "support/core/Md5.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <set>

#include <gtest/gtest.h>

namespace {

using servicestest::FakeHttpServer;
using servicestest::WaitUntil;
using testkit::PlatformFixture;
using web::CloudFileManager;
using web::DownloadEntry;

// Lists the plain names in a folder, sorted; a missing folder gives an empty list because the
// error_code overload reports the error instead of throwing.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A registry whose gate lists `fileServer` as the file server (type 5).
class GateFor {
public:
    // Serves a fake gate whose list names only the given port as server type 5, then points the
    // registry at it and refreshes, so CloudFileManager finds that port as its file server.
    explicit GateFor(int fileServerPort) {
        m_gate.SetList(
            servicestest::JsonList({servicestest::ServerJson(5, "127.0.0.1", fileServerPort)}));
        registry.SetGates({m_gate.Address()});
        EXPECT_TRUE(registry.RefreshAll());
    }
    services::ServerRegistry registry;

private:
    servicestest::FakeGate m_gate;
};

// ---------------------------------------------------------------- yarnly-local

class CloudFilesOnPlatform : public testkit::PlatformTest {
protected:
    // Points the registry at the platform's gate, so the file server address comes from a real
    // server list.
    void SetUp() override {
        registry.SetGates({{"127.0.0.1", P().GetPorts().gate}});
        ASSERT_TRUE(registry.RefreshAll());
    }

    // A file of `size` bytes whose content depends on `seed`.
    std::string MakeFile(const std::string& name, std::size_t size, char seed) {
        // Byte i is seed plus i*7 mod 251, so different seeds or sizes give different content; for
        // example, seed 'a' starts with 'a', 'a'+7 and 'a'+14.
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
        }
        testkit::WriteText(temp / name, bytes);
        return (temp / name).string();
    }

    testkit::TempDir temp;
    services::ServerRegistry registry;
};

TEST_F(CloudFilesOnPlatform, TwoFilesUploadUnderOneFidAndDownloadIntoTheCache) {
    const std::string first = MakeFile("cover.jpg", 3000, 'a');
    const std::string second = MakeFile("cover_big.jpg", 1 << 20, 'q');
    CloudFileManager files(registry, temp / "CloudFile");
    std::string fid;
    const core::ServiceResult uploaded = files.UploadFiles({first, second}, fid);
    ASSERT_TRUE(uploaded) << uploaded.error;
    ASSERT_FALSE(fid.empty());

    // The platform holds them under fid and fid + "_1".
    EXPECT_EQ(P().Get(P().GetPorts().file, "/" + fid).body, testkit::ReadText(first));
    EXPECT_EQ(P().Get(P().GetPorts().file, "/" + fid + "_1").body, testkit::ReadText(second));

    std::mutex mutex;
    std::map<int, std::pair<std::int64_t, std::int64_t>> lastProgress;
    // Progress comes from download threads, hence the mutex; only the last report for each index
    // is kept, so the final totals can be checked.
    files.SetProgressListener(
        [&](const std::string& got, int index, std::int64_t received, std::int64_t total) {
            EXPECT_EQ(got, fid);
            std::lock_guard lock(mutex);
            lastProgress[index] = {received, total};
        });
    // Before any Enqueue, the file is neither cached nor queued.
    EXPECT_EQ(files.GetStatus(fid, 0), web::kDownloadAbsent);
    ASSERT_TRUE(files.Enqueue(fid, 0));
    ASSERT_TRUE(files.Enqueue(fid, 1));
    EXPECT_EQ(files.GetStatus(fid, 1), web::kDownloadQueued); // nothing runs before the start
    files.StartDownloads();
    ASSERT_TRUE(WaitUntil([&] {
        return files.GetStatus(fid, 0) == web::kDownloadCached &&
               files.GetStatus(fid, 1) == web::kDownloadCached;
    }));

    const std::filesystem::path cache = temp / "CloudFile";
    // Cache names are the MD5 hex of the fid; index 1 adds "_1", while index 0 has no suffix.
    EXPECT_EQ(files.GetLocalPath(fid, 0), (cache / core::Md5Hex(fid)).string());
    EXPECT_EQ(files.GetLocalPath(fid, 1), (cache / (core::Md5Hex(fid) + "_1")).string());
    EXPECT_EQ(testkit::ReadText(files.GetLocalPath(fid, 0)), testkit::ReadText(first));
    EXPECT_EQ(testkit::ReadText(files.GetLocalPath(fid, 1)), testkit::ReadText(second));
    // Only the two cache names: no temporary file is left behind.
    EXPECT_EQ(FolderNames(cache),
              (std::vector<std::string>{core::Md5Hex(fid), core::Md5Hex(fid) + "_1"}));

    DownloadEntry entry;
    EXPECT_EQ(files.GetStatus(fid, 1, &entry), web::kDownloadCached);
    // entry.size is the number of bytes stored, 1 MiB for the second file.
    EXPECT_EQ(entry.size, 1 << 20);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastProgress[1], (std::pair<std::int64_t, std::int64_t>{1 << 20, 1 << 20}));
    }

    // A cached file is not fetched again; a new manager finds it on disk.
    EXPECT_TRUE(files.Enqueue(fid, 0));
    EXPECT_EQ(files.GetStatus(fid, 0), web::kDownloadCached);
    CloudFileManager later(registry, cache);
    // This manager reports the file as cached from disk without running any download, since
    // StartDownloads is never called on it.
    EXPECT_EQ(later.GetStatus(fid, 1, &entry), web::kDownloadCached);
    EXPECT_TRUE(later.Enqueue(fid, 1));
    EXPECT_EQ(later.GetStatus(fid, 1), web::kDownloadCached);
}

TEST_F(CloudFilesOnPlatform, UploadProgressReachesEachFilesEnd) {
    const std::string path = MakeFile("big.bin", 512 * 1024, 'z');
    CloudFileManager files(registry, temp / "CloudFile");
    std::string fid;
    std::set<std::size_t> finishedFiles;
    ASSERT_TRUE(files.UploadFiles({path, path}, fid,
                                  [&](std::size_t file, std::int64_t sent, std::int64_t total) {
                                      // A file counts as finished once a report has sent equal to
                                      // a nonzero total; both indices must get there even though
                                      // the two files share one path.
                                      if (total > 0 && sent == total) {
                                          finishedFiles.insert(file);
                                      }
                                      return true;
                                  }));
    EXPECT_EQ(finishedFiles, (std::set<std::size_t>{0, 1}));
}

TEST_F(CloudFilesOnPlatform, TenDownloadsRunNineAtOnce) {
    std::vector<std::string> paths;
    // Ten distinct files of 200 to 209 bytes, each with its own seed, so a mixed-up download shows
    // in the content check.
    for (int i = 0; i < 10; ++i) {
        paths.push_back(MakeFile("file" + std::to_string(i), 200 + i, static_cast<char>('a' + i)));
    }
    CloudFileManager files(registry, temp / "CloudFile");
    std::string fid;
    ASSERT_TRUE(files.UploadFiles(paths, fid));

    // Every file answer now comes late, so the first nine are all running
    // before any of them ends.
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"delay_ms", "1500"}}).status,
              200);
    // The highest ActiveCount seen in any progress callback; the compare-exchange loop only raises
    // it, because callbacks may run on several threads at once.
    std::atomic<int> mostActive{0};
    files.SetProgressListener([&](const std::string&, int, std::int64_t, std::int64_t) {
        int now = files.ActiveCount();
        int seen = mostActive.load();
        while (now > seen && !mostActive.compare_exchange_weak(seen, now)) {
        }
    });
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(files.Enqueue(fid, i));
    }
    files.StartDownloads();
    auto running = [&] {
        int count = 0;
        for (int i = 0; i < 10; ++i) {
            count += files.GetStatus(fid, i) == web::kDownloadRunning ? 1 : 0;
        }
        return count;
    };
    // With every answer delayed by 1.5 s, nine downloads run together while the tenth waits in the
    // queue.
    ASSERT_TRUE(WaitUntil([&] { return running() == 9; }));
    EXPECT_EQ(files.GetStatus(fid, 9), web::kDownloadQueued);
    EXPECT_EQ(files.ActiveCount(), 9);

    // The tenth starts when one of the nine ends.
    ASSERT_TRUE(WaitUntil([&] { return files.GetStatus(fid, 9) == web::kDownloadRunning; }));
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < 10; ++i) {
            if (files.GetStatus(fid, i) != web::kDownloadCached) {
                return false;
            }
        }
        return true;
    }));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(testkit::ReadText(files.GetLocalPath(fid, i)), testkit::ReadText(paths[i]));
    }
    // No progress report saw more than nine active downloads.
    EXPECT_LE(mostActive.load(), 9);
    // All slots are free once the queue is drained.
    EXPECT_EQ(files.ActiveCount(), 0);
}

TEST_F(CloudFilesOnPlatform, AMissingFileFailsAndLeavesNothingCached) {
    CloudFileManager files(registry, temp / "CloudFile");
    files.StartDownloads();
    // A fid the platform never stored, so the download must fail.
    const std::string fid = "3,0123456789abcdef";
    ASSERT_TRUE(files.Enqueue(fid, 0));
    ASSERT_TRUE(WaitUntil([&] { return files.GetStatus(fid, 0) == web::kDownloadFailed; }));
    // The server's "not found" page is not taken for the file.
    EXPECT_FALSE(std::filesystem::exists(files.GetLocalPath(fid, 0)));
    // No temporary file is left from the failed download.
    EXPECT_TRUE(FolderNames(temp / "CloudFile").empty());
}

// ---------------------------------------------------------------- uploads

struct AssignCase {
    // One malformed answer to /dir/assign, with the error text UploadFiles must report for it.
    const char* name;
    std::string answer;
    std::string error;
};

// Test names show the case name, not the bytes.
void PrintTo(const AssignCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadAssign : public ::testing::TestWithParam<AssignCase> {};

TEST_P(UploadAssign, FailsWithItsText) {
    // The assign handler records the count parameter and returns the case's answer; any POST would
    // be a file upload and is counted.
    FakeHttpServer server;
    std::atomic<int> uploads{0};
    std::string query;
    server.Server().Get("/dir/assign", [&](const httplib::Request& req, httplib::Response& res) {
        query = req.get_param_value("count");
        res.set_content(GetParam().answer, "application/json");
    });
    // Matches every POST path, since the upload path depends on the assigned fid.
    server.Server().Post(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++uploads;
        res.set_content("{}", "application/json");
    });
    server.Start();
    GateFor gate(server.Port());
    testkit::TempDir temp;
    testkit::WriteText(temp / "a", "a");
    testkit::WriteText(temp / "b", "b");
    CloudFileManager files(gate.registry, temp / "CloudFile");
    std::string fid = "untouched";
    const core::ServiceResult result =
        files.UploadFiles({(temp / "a").string(), (temp / "b").string()}, fid);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, GetParam().error);
    // A failed assign leaves fid as it was and sends no file.
    EXPECT_EQ(fid, "untouched");
    // Two files ask for count=2 in the assign request.
    EXPECT_EQ(query, "2");
    EXPECT_EQ(uploads, 0);
}

// The last lambda makes the case name the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadAssign,
    ::testing::Values(AssignCase{"NotJson", "<html/>", "解析服务器列表出错!"},
                      AssignCase{"NotAnObject", "[1]", "服务器列表为空！"},
                      AssignCase{"NoFid", R"({"url":"u","publicUrl":"p","count":2})",
                                 "获取上传信息失败，fid不存在！"},
                      AssignCase{"NoUrl", R"({"fid":"3,ab","publicUrl":"p","count":2})",
                                 "获取上传信息失败，url不存在！"},
                      AssignCase{"NoPublicUrl", R"({"fid":"3,ab","url":"u","count":2})",
                                 "获取上传信息失败，publicUrl不存在！"},
                      AssignCase{"NoCount", R"({"fid":"3,ab","url":"u","publicUrl":"p"})",
                                 "获取上传信息失败，count不存在！"},
                      AssignCase{"CountAsText",
                                 R"({"fid":"3,ab","url":"u","publicUrl":"p","count":"2"})",
                                 "获取上传信息失败，fid类型错误！"},
                      AssignCase{"FidAsNumber", R"({"fid":3,"url":"u","publicUrl":"p","count":2})",
                                 "获取上传信息失败，fid类型错误！"},
                      AssignCase{"CountMismatch",
                                 R"({"fid":"3,ab","url":"u","publicUrl":"p","count":1})",
                                 "获取上传信息失败，count数量不匹配！"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UploadCase {
    const char* name;
    std::string answer;
    bool ok;
    std::string error;
};

// Test names show the case name, not the bytes.
void PrintTo(const UploadCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadAnswer : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadAnswer, IsCheckedForEachFile) {
    FakeHttpServer server;
    std::mutex mutex;
    std::vector<std::string> posted; // path and part name of each upload
    server.Server().Get("/dir/assign", [](const httplib::Request& req, httplib::Response& res) {
        EXPECT_FALSE(req.has_param("count")); // one file: no count
        res.set_content(R"({"fid":"7,abc","url":"u","publicUrl":"p","count":1})",
                        "application/json");
    });
    // Records the request path, "/" plus the assigned fid, and each multipart part as
    // name=content@filename.
    server.Server().Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        posted.push_back(req.path);
        for (const auto& [name, part] : req.files) {
            posted.push_back(name + "=" + part.content + "@" + part.filename);
        }
        res.set_content(GetParam().answer, "application/json");
    });
    server.Start();
    GateFor gate(server.Port());
    testkit::TempDir temp;
    testkit::WriteText(temp / "a.jpg", "picture");
    CloudFileManager files(gate.registry, temp / "CloudFile");
    std::string fid;
    const core::ServiceResult result = files.UploadFiles({(temp / "a.jpg").string()}, fid);
    EXPECT_EQ(result.ok, GetParam().ok);
    EXPECT_EQ(result.error, GetParam().error);
    // fid is filled only when the stored answer is accepted; a rejected answer leaves the empty
    // start value.
    EXPECT_EQ(fid, GetParam().ok ? "7,abc" : "");
    std::lock_guard lock(mutex);
    // The single file is posted once to /7,abc as part "uploadfile" whatever the answer, so each
    // case tests the answer handling and not the request.
    EXPECT_EQ(posted, (std::vector<std::string>{"/7,abc", "uploadfile=picture@uploadfile"}));
}

// An errcode other than "0" fails with an empty error text, while a wrong shape or a page that is
// not JSON reports its format text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadAnswer,
    ::testing::Values(
        UploadCase{"Stored",
                   R"({"errcode":"0","fid":"7,abc","fileName":"a","fileUrl":"u","size":7})", true,
                   ""},
        UploadCase{"Refused",
                   R"({"errcode":"3","fid":"7,abc","fileName":"a","fileUrl":"u","size":7})", false,
                   ""},
        UploadCase{"ErrcodeAsNumber",
                   R"({"errcode":0,"fid":"7,abc","fileName":"a","fileUrl":"u","size":7})", false,
                   "解析数据失败，服务器返回数据格式不正确。"},
        UploadCase{"NoSize", R"({"errcode":"0","fid":"7,abc","fileName":"a","fileUrl":"u"})", false,
                   "解析数据失败，服务器返回数据格式不正确。"},
        UploadCase{"HtmlPage", "<html><body>502</body></html>", false,
                   "请求异常，网络响应返回数据格式错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CloudFileUpload, NothingIsSentWithoutFilesOrServerOrReadableFile) {
    testkit::TempDir temp;
    services::ServerRegistry empty;
    CloudFileManager files(empty, temp / "CloudFile");
    std::string fid = "kept";
    // An empty list succeeds without touching fid and without needing a server.
    EXPECT_TRUE(files.UploadFiles({}, fid));
    EXPECT_EQ(fid, "kept");

    // The server lookup comes before the file is read, so a nonexistent path still yields the
    // address error.
    const core::ServiceResult noServer = files.UploadFiles({"/nonexistent"}, fid);
    EXPECT_EQ(noServer.error, "获取file服务器地址失败，请稍后再试!");
    EXPECT_EQ(empty.FailureCount(5), 0); // uploads count no failure

    FakeHttpServer server;
    std::atomic<int> uploads{0};
    server.Server().Get("/dir/assign", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"fid":"7,abc","url":"u","publicUrl":"p","count":1})",
                        "application/json");
    });
    // Every POST is counted; the unreadable file must stop the upload before one is sent.
    server.Server().Post(R"(/.*)", [&](const httplib::Request&, httplib::Response&) { ++uploads; });
    server.Start();
    GateFor gate(server.Port());
    CloudFileManager withServer(gate.registry, temp / "CloudFile");
    const core::ServiceResult unreadable =
        withServer.UploadFiles({(temp / "missing.jpg").string()}, fid);
    EXPECT_FALSE(unreadable.ok);
    // An unreadable file fails with an empty error text.
    EXPECT_EQ(unreadable.error, "");
    EXPECT_EQ(uploads, 0);
}

// ---------------------------------------------------------------- download faults

TEST(CloudFileDownload, InvalidRequestsAndAMissingServer) {
    testkit::TempDir temp;
    services::ServerRegistry empty;
    CloudFileManager files(empty, temp / "CloudFile");
    // An empty fid or a negative index is invalid for both GetStatus and Enqueue.
    EXPECT_EQ(files.GetStatus("", 0), web::kDownloadInvalid);
    EXPECT_EQ(files.GetStatus("3,ab", -1), web::kDownloadInvalid);
    EXPECT_FALSE(files.Enqueue("", 0));
    EXPECT_FALSE(files.Enqueue("3,ab", -1));
    // A valid request that was never queued is absent.
    EXPECT_EQ(files.GetStatus("3,ab", 0), web::kDownloadAbsent);

    files.StartDownloads();
    files.StartDownloads(); // once only
    ASSERT_TRUE(files.Enqueue("3,ab", 0));
    // With no file server in the registry, the queued download ends in the no-server state and no
    // failure is counted against type 5.
    ASSERT_TRUE(WaitUntil([&] { return files.GetStatus("3,ab", 0) == web::kDownloadNoServer; }));
    EXPECT_EQ(empty.FailureCount(5), 0);
}

// A file server that sends the first bytes of a file and then nothing more
// until it is stopped; with or without telling the length.
class StallingServer {
public:
    // Sends ten bytes at offset 0, then holds the connection until the server stops; with
    // tellsLength it announces 100 bytes, otherwise it uses chunked transfer with no length.
    explicit StallingServer(bool tellsLength) {
        m_http.Server().Get(R"(/.*)", [this, tellsLength](const httplib::Request&,
                                                          httplib::Response& res) {
            // Counts every GET, so a test can prove that no further download reached the server.
            ++m_requests;
            auto provide = [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("0123456789", 10);
                    return true;
                }
                while (!m_http.Stopping()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return false;
            };
            if (tellsLength) {
                res.set_content_provider(100, "application/octet-stream",
                                         [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                             return provide(offset, sink);
                                         });
            } else {
                res.set_chunked_content_provider("application/octet-stream", provide);
            }
        });
        m_http.Start();
    }
    int Port() const { return m_http.Port(); }
    int Requests() const { return m_requests; }

private:
    std::atomic<int> m_requests{0};
    // Declared last, so it is destroyed before m_requests, which its handler increments.
    FakeHttpServer m_http;
};

class StalledDownload : public ::testing::TestWithParam<bool> {};

TEST_P(StalledDownload, EndsWithMinus999AndNoFile) {
    StallingServer server(GetParam());
    GateFor gate(server.Port());
    testkit::TempDir temp;
    std::vector<std::string> lines;
    std::mutex mutex;
    // Captures debug lines, so the timeout message can be checked after the manager is gone.
    core::SetDebugOutputSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    {
        // The stalling server sends nothing after ten bytes; with the 300 ms option the download
        // is expected to end as failed.
        CloudFileManager files(gate.registry, temp / "CloudFile",
                               CloudFileManager::Options{std::chrono::milliseconds(300)});
        files.StartDownloads();
        ASSERT_TRUE(files.Enqueue("5,feed", 2));
        ASSERT_TRUE(
            WaitUntil([&] { return files.GetStatus("5,feed", 2) == web::kDownloadFailed; }));
        DownloadEntry entry;
        files.GetStatus("5,feed", 2, &entry);
        // size is the ten bytes received; total is the announced 100 only when the server gave the
        // length, and 0 otherwise.
        EXPECT_EQ(entry.size, 10);
        EXPECT_EQ(entry.total, GetParam() ? 100 : 0);
        // The ten partial bytes are not kept under any name.
        EXPECT_TRUE(FolderNames(temp / "CloudFile").empty());
    }
    // Reset once the manager has been destroyed, before lines is read.
    core::SetDebugOutputSink({});
    std::lock_guard lock(mutex);
    // The log line names the fid and index as fid_index, along with the bytes received.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[DOWNLOAD]download timeout! fid=5,feed_2 DownloadedSize=10"),
              lines.end());
}

INSTANTIATE_TEST_SUITE_P(LengthKnownOrNot, StalledDownload, ::testing::Bool());

TEST(CloudFileDownload, StopCancelsARunningDownload) {
    StallingServer server(true);
    GateFor gate(server.Port());
    testkit::TempDir temp;
    CloudFileManager files(gate.registry, temp / "CloudFile");
    files.StartDownloads();
    ASSERT_TRUE(files.Enqueue("5,feed", 0));
    // Waits until the ten stalled bytes have arrived, so Stop meets a download in the middle of
    // its transfer.
    ASSERT_TRUE(WaitUntil([&] {
        DownloadEntry entry;
        files.GetStatus("5,feed", 0, &entry);
        return entry.size == 10;
    }));
    files.Stop(); // joins the manager and the download
    // The running download reports cancelled, and its partial file is gone.
    EXPECT_EQ(files.GetStatus("5,feed", 0), web::kDownloadCancelled);
    EXPECT_EQ(files.ActiveCount(), 0);
    EXPECT_TRUE(FolderNames(temp / "CloudFile").empty());
    // Nothing starts after a stop.
    files.StartDownloads();
    // After Stop, a new request stays queued and the server sees no second GET.
    ASSERT_TRUE(files.Enqueue("5,other", 0));
    EXPECT_EQ(files.GetStatus("5,other", 0), web::kDownloadQueued);
    // Only the first download reached the server.
    EXPECT_EQ(server.Requests(), 1);
}

TEST(CloudFileDownload, AFailedFileIsQueuedAgainAndThenCached) {
    FakeHttpServer server;
    std::atomic<int> requests{0};
    server.Server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        // The request path is "/" plus the fid, "_" and the index.
        EXPECT_EQ(req.path, "/9,cafe_3");
        // The first request gets a 500 page, which must not be cached as the file.
        if (++requests == 1) {
            res.status = 500;
            res.set_content("<html>busy</html>", "text/html");
            return;
        }
        res.set_content("archive bytes", "application/zip");
    });
    server.Start();
    GateFor gate(server.Port());
    testkit::TempDir temp;
    CloudFileManager files(gate.registry, temp / "CloudFile");
    files.StartDownloads();
    ASSERT_TRUE(files.Enqueue("9,cafe", 3));
    ASSERT_TRUE(WaitUntil([&] { return files.GetStatus("9,cafe", 3) == web::kDownloadFailed; }));
    // The failed first attempt leaves no file at the cache path.
    EXPECT_FALSE(std::filesystem::exists(files.GetLocalPath("9,cafe", 3)));

    // Enqueueing a failed file again queues a new download, which now succeeds.
    ASSERT_TRUE(files.Enqueue("9,cafe", 3));
    ASSERT_TRUE(WaitUntil([&] { return files.GetStatus("9,cafe", 3) == web::kDownloadCached; }));
    EXPECT_EQ(testkit::ReadText(files.GetLocalPath("9,cafe", 3)), "archive bytes");
    // Exactly two requests: the failed one and the retry.
    EXPECT_EQ(requests, 2);
}

} // namespace
