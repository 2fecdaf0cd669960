// Server discovery: the gate configuration in the resource archive, the gate's
// list and per-type answers with every failure text, failing over between the
// gate and the backup gate, and the refresh thread. Gates are small HTTP
// servers on loopback that answer what each case needs.

#include "services/ServerRegistry.h"

#include "support/core/DebugOutput.h"
#include "support/core/FileDescriptor.h"
#include "support/core/ZipFileReader.h"
#include "support/network/HttpClient.h"
#include "tests/common/TempDir.h"
#include "tests/services/ServicesTesting.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <ostream>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

using network::GateAddress;
using network::ServerAddress;
using services::GateConfig;
using services::ServerRegistry;
using servicestest::Enciphered;
using servicestest::FakeGate;
using servicestest::JsonList;
using servicestest::ServerJson;

// Nothing listens on port 1 of loopback: a gate that is down.
const network::GateAddress kDeadGate{"127.0.0.1", 1};

// Returns pugixml's own description of the parse status for the given text, so the BrokenXml case
// expects exactly the parser's message rather than a hand-copied one.
std::string ParserText(const char* xml) {
    pugi::xml_document document;
    return document.load_string(xml).description();
}

// One row of the archive table: entry is stored in the archive byte for byte (nullopt leaves the
// entry out), ok and error are the expected ServiceResult, and expected is only compared when ok
// is true.
struct GateConfigCase {
    const char* name;
    std::optional<std::string> entry; // stored as it is; none: no server.xml
    bool ok;
    std::string error;
    GateConfig expected;
};

// Test names show the case name, not the bytes.
void PrintTo(const GateConfigCase& c, std::ostream* out) {
    *out << c.name;
}

class GateConfigFile : public ::testing::TestWithParam<GateConfigCase> {};

// Every case builds an archive holding a filler entry and, when given, the server entry, seeds the
// registry with a placeholder gate, then loads; a failure must leave the placeholder current, a
// success must leave the gate and optional backup with index 0.
TEST_P(GateConfigFile, ReadsWhatTheArchiveHolds) {
    const GateConfigCase& c = GetParam();
    testkit::TempDir dir;
    // The filler entry keeps the archive non-empty, so the Missing case tests an absent entry in
    // an otherwise readable archive.
    std::map<std::string, std::string> entries{{"other.txt", "x"}};
    if (c.entry) {
        entries[services::kServerConfigEntry] = *c.entry;
    }
    ASSERT_TRUE(servicestest::WriteZip(dir / "resource.zip", entries));
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open((dir / "resource.zip").string()));

    ServerRegistry registry;
    // The placeholder proves on failure that the load left the gates untouched, and on success
    // that the list was replaced rather than appended to.
    registry.SetGates({{"before", 9}});
    const core::ServiceResult result = registry.LoadGateConfig(archive);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    if (!c.ok) {
        // A failed load leaves the gates as they were.
        EXPECT_EQ(registry.CurrentGate(), (network::GateAddress{"before", 9}));
        return;
    }
    // The expected gate list is the gate followed by the backup only when one is set, e.g.
    // GateAndBackup gives {g:1, b:2}.
    std::vector<network::GateAddress> gates{c.expected.gate};
    if (c.expected.backup) {
        gates.push_back(*c.expected.backup);
    }
    EXPECT_EQ(registry.Gates(), gates);
    EXPECT_EQ(registry.CurrentGate(), c.expected.gate);
    EXPECT_EQ(registry.GateIndex(), 0u);
}

// An empty backupHost leaves backup unset: Config("g", 5) has no backup, while Config("g", 5, "b",
// 6) has one with port 6.
GateConfig Config(const std::string& host, int port, const std::string& backupHost = {},
                  int backupPort = 0) {
    GateConfig config;
    config.gate.host = host;
    config.gate.port = port;
    if (!backupHost.empty()) {
        config.backup.emplace();
        config.backup->host = backupHost;
        config.backup->port = backupPort;
    }
    return config;
}

std::vector<GateConfigCase> GateConfigCases() {
    std::vector<GateConfigCase> cases;
    auto add = [&cases](const char* name, std::optional<std::string> entry, bool ok,
                        std::string error, GateConfig expected) {
        cases.push_back({name, std::move(entry), ok, std::move(error), std::move(expected)});
    };
    // Missing and NotEnciphered expect the same read failure text, so both an absent entry and one
    // that does not decipher end as the same failure.
    add("Missing", std::nullopt, false, "读取服务器配置文件失败！", {});
    // Eleven bytes cannot be a Blowfish text.
    add("NotEnciphered", std::string("<server/>\n\n"), false, "读取服务器配置文件失败！", {});
    // The expected text comes from the parser itself, so any change in how a parse failure is
    // reported would show here.
    add("BrokenXml", Enciphered("<server><gate ip=\"a\""), false,
        ParserText("<server><gate ip=\"a\""), {});
    // A backup gate alone does not count: without a gate element the load fails.
    add("NoGate", Enciphered("<server><gate_backup ip=\"b\" port=\"2\"/></server>"), false,
        "GateServer服务器为空", {});
    add("GateOnly", Enciphered("<server><gate ip=\"g.example\" port=\"27100\"/></server>"), true,
        "", Config("g.example", 27100));
    add("GateAndBackup", Enciphered(services::GateConfigXml("server", Config("g", 1, "b", 2))),
        true, "", Config("g", 1, "b", 2));
    // Gate elements are found even without a server root, as two sibling top-level elements.
    add("TopLevelElementsSideBySide",
        Enciphered("<gate ip=\"g\" port=\"5\"/><gate_backup ip=\"b\" port=\"6\"/>"), true, "",
        Config("g", 5, "b", 6));
    // An absent ip gives an empty host and the text port "80x" gives 0, yet the load still
    // succeeds.
    add("MissingIpAndTextPort", Enciphered("<server><gate port=\"80x\"/></server>"), true, "",
        Config("", 0));
    return cases;
}

// The name generator uses each case's name as the test suffix, matching PrintTo above.
INSTANTIATE_TEST_SUITE_P(Cases, GateConfigFile, ::testing::ValuesIn(GateConfigCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The announcement address is read from its own archive entry, and loading it does not change the
// current gate set by LoadGateConfig.
TEST(ServerRegistry, AnnouncementAddressComesFromItsOwnFile) {
    testkit::TempDir dir;
    ASSERT_TRUE(servicestest::WriteZip(
        dir / "resource.zip",
        servicestest::PlatformEntries({"gate.host", 100}, {"notice.host", 106}, "pem")));
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open((dir / "resource.zip").string()));
    ServerRegistry registry;
    ASSERT_TRUE(registry.LoadGateConfig(archive));
    ASSERT_TRUE(registry.LoadAnnouncementConfig(archive));
    EXPECT_EQ(registry.AnnouncementAddress(), (network::GateAddress{"notice.host", 106}));
    EXPECT_EQ(registry.CurrentGate(), (network::GateAddress{"gate.host", 100}));
}

// A fresh registry answers any type with a default ServerAddress whose type is -1; the table
// checks the failure text per type, where 0 and 11 share one text.
TEST(ServerRegistry, UnknownTypeGivesTheEmptyEntryAndEachTypeItsText) {
    ServerRegistry registry;
    EXPECT_EQ(registry.GetServer(1), network::ServerAddress{});
    EXPECT_EQ(registry.GetServer(1).type, -1);
    const std::pair<int, const char*> kTexts[] = {
        {0, "获取login服务器地址失败，请稍后再试!"}, {1, "获取main服务器地址失败，请稍后再试!"},
        {5, "获取file服务器地址失败，请稍后再试!"},  {11, "获取login服务器地址失败，请稍后再试!"},
        {23, "获取web服务器地址失败，请稍后再试!"},
    };
    for (const auto& [type, text] : kTexts) {
        EXPECT_EQ(network::MissingServerText(type), text) << type;
    }
}

// Trace: a success on type 1 before any failure, then two failures, gives 2; type 5 fails once for
// 1; a later success on type 1 sets it to 0 and leaves type 5 at 1.
TEST(ServerRegistry, ReachableResetsOnlyACountThatExists) {
    ServerRegistry registry;
    registry.ReportResult(1, true);
    registry.ReportResult(1, false);
    registry.ReportResult(1, false);
    registry.ReportResult(5, false);
    EXPECT_EQ(registry.FailureCount(1), 2);
    EXPECT_EQ(registry.FailureCount(5), 1);
    registry.ReportResult(1, true);
    EXPECT_EQ(registry.FailureCount(1), 0);
    EXPECT_EQ(registry.FailureCount(5), 1);
}

// One row of the list table: the body the first gate sends, the expected ServiceResult, and the
// server map expected afterwards.
struct ListCase {
    const char* name;
    std::string body;
    bool ok;
    std::string error;
    std::map<int, network::ServerAddress> servers; // after the refresh
};

// Test names show the case name, not the bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class GateList : public ::testing::TestWithParam<ListCase> {};

// Both gates are live, but only the first is given the case's body; the backup keeps its default
// empty list, which matters only for where the current gate ends up.
TEST_P(GateList, ReplacesTheServersWithWellFormedElements) {
    const ListCase& c = GetParam();
    FakeGate gate;
    FakeGate backup;
    gate.SetList(c.body);
    ServerRegistry registry;
    registry.SetGates({gate.Address(), backup.Address()});
    const core::ServiceResult result = registry.RefreshAll();
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(registry.Servers(), c.servers);
    EXPECT_EQ(registry.HasServers(), !c.servers.empty());
    // Only a failure moves on to the backup gate.
    EXPECT_EQ(registry.CurrentGate(), c.ok ? gate.Address() : backup.Address());
}

// In WrongKindsAreSkipped, a text port, a bare number, a text type, a numeric ip, a port beyond
// int range and an element without type are all dropped; the second type 5 entry does not replace
// the first, leaving {0: login 83, 5: f 81}.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateList,
    ::testing::Values(ListCase{"EmptyArray", "[]", true, "", {}},
                      ListCase{"NotJson", "<html>busy</html>", false, "解析服务器列表出错!", {}},
                      ListCase{"NotAnArray", "{\"type\":1}", false, "服务器列表为空！", {}},
                      ListCase{"WrongKindsAreSkipped",
                               JsonList({"{\"type\":1,\"ip\":\"h\",\"port\":\"80\"}",
                                         ServerJson(5, "f", 81), "7",
                                         "{\"type\":\"0\",\"ip\":\"l\",\"port\":1}",
                                         "{\"type\":23,\"ip\":5,\"port\":2}",
                                         "{\"type\":11,\"ip\":\"g\",\"port\":99999999999}",
                                         ServerJson(5, "second", 82), "{\"ip\":\"n\",\"port\":3}",
                                         ServerJson(0, "login", 83)}),
                               true,
                               "",
                               {{0, {0, "login", 83}}, {5, {5, "f", 81}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Trace: the dead gate fails the transfer with no text and moves to index 1, logging one line with
// the new gate; the backup then fills type 1 and the index stays 1; when the backup answers
// garbage the index wraps to 0 and the old servers stay.
TEST(ServerRegistry, ListFailuresAlternateBetweenGateAndBackup) {
    FakeGate backup;
    backup.SetList(JsonList({ServerJson(1, "main.host", 7001)}));
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it is cleared at the end of the test before lines
    // goes out of scope.
    core::SetDebugOutputSink([&lines](const std::string& line) { lines.push_back(line); });

    ServerRegistry registry;
    registry.SetGates({kDeadGate, backup.Address()});
    const core::ServiceResult down = registry.RefreshAll();
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.error, ""); // a failed transfer has no text
    EXPECT_EQ(registry.GateIndex(), 1u);
    EXPECT_EQ(registry.CurrentGate(), backup.Address());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "RequestServers m_strGateIP = 127.0.0.1  m_nGatePort = " +
                            std::to_string(backup.Address().port) + "  m_nServerNodeIndex = 1");

    ASSERT_TRUE(registry.RefreshAll());
    EXPECT_EQ(registry.GetServer(1), (network::ServerAddress{1, "main.host", 7001}));
    EXPECT_EQ(registry.GateIndex(), 1u);

    // The backup fails too: back to the first gate, servers kept.
    backup.SetList("not json");
    EXPECT_EQ(registry.RefreshAll().error, "解析服务器列表出错!");
    EXPECT_EQ(registry.GateIndex(), 0u);
    EXPECT_EQ(registry.CurrentGate(), kDeadGate);
    EXPECT_TRUE(registry.HasServers());
    core::SetDebugOutputSink({});
}

// One row of the per-type table: the body the gate sends for a type request and the expected
// ServiceResult.
struct TypeCase {
    const char* name;
    std::string body;
    bool ok;
    std::string error;
};

// Test names show the case name, not the bytes.
void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.name;
}

class GateType : public ::testing::TestWithParam<TypeCase> {};

// The gate is first filled with types 1 and 5; RefreshType(1) must send exactly one request with
// type=1, replace type 1's host only on success, never touch type 5, and never fail over.
TEST_P(GateType, ChecksTheAnswerInOrder) {
    const TypeCase& c = GetParam();
    FakeGate gate;
    gate.SetList(JsonList({ServerJson(1, "old.host", 1), ServerJson(5, "file.host", 5)}));
    gate.SetTypeAnswer(c.body);
    ServerRegistry registry;
    registry.SetGates({gate.Address()});
    ASSERT_TRUE(registry.RefreshAll());

    const core::ServiceResult result = registry.RefreshType(1);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(gate.TypeRequests(), std::vector<std::string>{"1"});
    EXPECT_EQ(registry.GetServer(1).host, c.ok ? "new.host" : "old.host");
    EXPECT_EQ(registry.GetServer(5).host, "file.host");
    EXPECT_EQ(registry.CurrentGate(), gate.Address()); // per-type failures stay on the gate
}

// The cases follow the order of the checks: type, ip and port must be present before any kind is
// checked, so a text type with no ip reports the missing ip.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateType,
    ::testing::Values(TypeCase{"Valid", ServerJson(1, "new.host", 2), true, ""},
                      TypeCase{"NotJson", "<html/>", false, "解析服务器列表出错!"},
                      TypeCase{"NotAnObject", "[]", false, "服务器列表为空！"},
                      TypeCase{"NoType", "{\"ip\":\"h\",\"port\":1}", false,
                               "获取服务器列表失败，服务器type不存在！"},
                      // Presence is checked for all three before any kind.
                      TypeCase{"TypeOfWrongKindButNoIp", "{\"type\":\"1\",\"port\":1}", false,
                               "获取服务器列表失败，服务器ip不存在！"},
                      TypeCase{"NoPort", "{\"type\":1,\"ip\":\"h\"}", false,
                               "获取服务器列表失败，服务器port不存在！"},
                      TypeCase{"TypeText", "{\"type\":\"1\",\"ip\":\"h\",\"port\":1}", false,
                               "获取服务器列表失败，服务器type的类型错误！"},
                      TypeCase{"IpNumber", "{\"type\":1,\"ip\":2,\"port\":1}", false,
                               "获取服务器列表失败，服务器ip的类型错误！"},
                      TypeCase{"PortText", "{\"type\":1,\"ip\":\"h\",\"port\":\"1\"}", false,
                               "获取服务器列表失败，服务器port的类型错误！"}),
    [](const auto& info) { return std::string(info.param.name); });

// Trace: two failures of type 1 and one of type 5 send no request; a third failure of type 1 sends
// one, replaces its address and resets its count, while type 5 stays at 1.
TEST(ServerRegistry, OnlyTypesWithMoreThanTwoFailuresAreAskedAgain) {
    FakeGate gate;
    gate.SetList(JsonList({ServerJson(1, "main.old", 1), ServerJson(5, "file.host", 5)}));
    gate.SetTypeAnswer(ServerJson(1, "main.new", 2));
    ServerRegistry registry;
    registry.SetGates({gate.Address()});
    ASSERT_TRUE(registry.RefreshAll());

    registry.ReportResult(1, false);
    registry.ReportResult(1, false);
    registry.ReportResult(5, false);
    registry.RetryFailedTypes();
    EXPECT_TRUE(gate.TypeRequests().empty());

    registry.ReportResult(1, false);
    registry.RetryFailedTypes();
    EXPECT_EQ(gate.TypeRequests(), std::vector<std::string>{"1"});
    EXPECT_EQ(registry.GetServer(1), (network::ServerAddress{1, "main.new", 2}));
    EXPECT_EQ(registry.FailureCount(1), 0);
    EXPECT_EQ(registry.FailureCount(5), 1);

    // A gate that cannot answer leaves the count for the next pass.
    gate.SetTypeAnswer("{}");
    // With the gate answering "{}", three fresh failures take type 1 to 3, and the failed retry
    // leaves it at 3 so the next pass asks again.
    for (int i = 0; i < 3; ++i) {
        registry.ReportResult(1, false);
    }
    registry.RetryFailedTypes();
    EXPECT_EQ(registry.FailureCount(1), 3);
}

// Both intervals are 10 ms so the loop runs often; the second start passes no intervals and must
// not replace the running thread.
TEST(ServerRegistry, RefreshThreadAsksWhileEmptyThenOnlyRepairsAndStops) {
    FakeGate gate; // answers "[]" at first
    ServerRegistry registry;
    registry.SetGates({gate.Address()});
    registry.StartRefreshThread({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    registry.StartRefreshThread(); // a second start does nothing

    // An empty list is asked for again and again.
    ASSERT_TRUE(servicestest::WaitUntil([&gate] { return gate.ListRequests() >= 3; }));
    EXPECT_FALSE(registry.HasServers());

    // Once a list arrives, the request count is taken so the later check can show that no further
    // full refresh was sent.
    gate.SetList(JsonList({ServerJson(1, "main.old", 1)}));
    ASSERT_TRUE(servicestest::WaitUntil([&registry] { return registry.HasServers(); }));
    const int listRequests = gate.ListRequests();

    // Once filled, the thread only repairs failing types.
    gate.SetTypeAnswer(ServerJson(1, "main.new", 2));
    for (int i = 0; i < 3; ++i) {
        registry.ReportResult(1, false);
    }
    ASSERT_TRUE(
        servicestest::WaitUntil([&registry] { return registry.GetServer(1).host == "main.new"; }));
    // The count is waited for on its own, since the host change alone does not show that the reset
    // has already happened.
    ASSERT_TRUE(servicestest::WaitUntil([&registry] { return registry.FailureCount(1) == 0; }));
    EXPECT_EQ(gate.ListRequests(), listRequests);
    registry.StopRefreshThread();
}

// With one-hour intervals the thread fills the servers and then sits in its wait; Stop must wake
// it, and a second Stop on a stopped thread must also return.
TEST(ServerRegistry, StopWakesAThreadInItsLongWait) {
    FakeGate gate;
    gate.SetList(JsonList({ServerJson(1, "main.host", 1)}));
    ServerRegistry registry;
    registry.SetGates({gate.Address()});
    registry.StartRefreshThread({std::chrono::hours(1), std::chrono::hours(1)});
    ASSERT_TRUE(servicestest::WaitUntil([&registry] { return registry.HasServers(); }));
    registry.StopRefreshThread(); // returns without waiting an hour
    registry.StopRefreshThread();
}

// A gate that accepts the connection and never answers: the thread sits in
// its request. Closing the program asks it to stop without waiting, and the
// join that follows must not wait for the transfer's stall limit.
TEST(ServerRegistry, StopAbandonsAGateRequestThatNeverAnswers) {
    // The address is zeroed, so port 0 lets the kernel choose a free loopback port, which
    // getsockname then reads back for the gate address.
    core::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener.Valid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 8), 0); // the kernel accepts; nobody reads
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The stall limit is raised to 600 seconds so that only abandoning the request, not the
    // transfer timing out, can end the join within the 60-second bound below.
    const network::HttpLimits before = network::GetHttpLimits();
    network::HttpLimits patient = before;
    patient.stallSeconds = 600; // without the stop, the join would wait this long
    network::SetHttpLimits(patient);
    ServerRegistry registry;
    registry.SetGates({{"127.0.0.1", ntohs(address.sin_port)}});
    registry.StartRefreshThread({std::chrono::hours(1), std::chrono::hours(1)});
    // The pause gives the thread time to connect and block waiting for an answer that never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // into the request

    const auto start = std::chrono::steady_clock::now();
    registry.RequestStopRefreshThread(); // returns at once
    registry.StopRefreshThread();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The earlier limits are put back straight after the join, before the checks, so the following
    // tests keep the usual stall limit.
    network::SetHttpLimits(before);
    EXPECT_LT(waited, std::chrono::seconds(60)) << "the request was not abandoned";
    EXPECT_FALSE(registry.HasServers());
}

} // namespace
