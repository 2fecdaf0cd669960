#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A crash dump as CMiniDumper writes it, read back for people.
struct CrashReport {
    struct Module {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t bias = 0; // subtracted from an address gives the file's address
        std::string buildId;    // empty when the module had none
        std::string path;
    };
    struct Register {
        std::string name;
        std::uint64_t value = 0;
    };

    std::string version;
    std::string executable;
    std::int64_t time = 0;
    std::int64_t pid = 0;
    std::int64_t thread = 0;
    int signal = 0;
    std::string signalName;
    int code = 0;
    std::uint64_t address = 0;
    std::uint64_t pc = 0;
    std::vector<Register> registers;
    std::vector<std::uint64_t> frames;
    std::vector<Module> modules;
    std::vector<std::string> log;

    // The module that holds `address`; null when none does.
    const Module* ModuleOf(std::uint64_t address) const;
};

// Reads a dump's text. False with `error` set when it is not a crash dump of
// this program (the first line) or a line does not read; a dump cut short
// (no "log-end") reads as far as it goes.
bool ReadCrashReport(std::string_view text, CrashReport& report, std::string& error);

// A frame's place in a binary, for symbolising: the address inside the file
// of module `module` (for return addresses, one byte back into the call).
struct FrameLocation {
    const CrashReport::Module* module = nullptr;
    std::uint64_t fileAddress = 0;
};
FrameLocation LocateFrame(const CrashReport& report, std::size_t frame);

// The report as readable text. `symbolise` (optional) gives "function at
// file:line" for a frame's location, or an empty text.
std::string
FormatCrashReport(const CrashReport& report,
                  const std::function<std::string(const FrameLocation&)>& symbolise = {});

} // namespace shell
