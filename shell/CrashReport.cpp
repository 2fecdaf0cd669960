/*
 * Reads the line-based text of a crash dump into a CrashReport and turns a report back into
 * readable text. ReadCrashReport checks the first line, then reads one "key value" line at a time
 * into the report's fields, copying the lines between log-begin and log-end verbatim. LocateFrame
 * maps a backtrace frame to its module and to an address inside that module's file.
 * FormatCrashReport calls LocateFrame for each frame and asks the optional symbolise callback to
 * name it.
 */
#include "shell/CrashReport.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace shell {

namespace {

constexpr std::string_view kFirstLine = "Taleloom crash report 1";

// Reads decimal, or hexadecimal after a 0x or 0X prefix, and the whole text must be used: "0x1f"
// gives 31, while "12ab", "0x" or an empty text fail.
bool ReadNumber(std::string_view text, std::uint64_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Reads signed decimal only, and again no character may be left over.
bool ReadSigned(std::string_view text, std::int64_t& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Splits off the first space-separated word.
std::string_view Word(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // With no space the whole rest is the word and rest becomes empty; two spaces in a row give an
    // empty word.
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return word;
}

std::string Hex(std::uint64_t value, int width = 0) {
    char text[32];
    // The width counts the zero-padded hex digits after the 0x, so 255 with width 4 prints 0x00ff
    // and with width 0 prints 0xff.
    std::snprintf(text, sizeof text, "0x%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

std::string BaseName(const std::string& path) {
    // The text after the last slash; a path without a slash comes back whole, so "/usr/bin/app"
    // gives "app".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const CrashReport::Module* CrashReport::ModuleOf(std::uint64_t at) const {
    for (const Module& module : modules) {
        // The ranges are half-open, [start, end), and the first module in file order that holds
        // the address wins.
        if (at >= module.start && at < module.end) {
            return &module;
        }
    }
    return nullptr;
}

bool ReadCrashReport(std::string_view text, CrashReport& report, std::string& error) {
    // The report is reset first, so after a failed read it holds only what came before the bad
    // line.
    report = CrashReport{};
    std::size_t lineNumber = 0;
    bool inLog = false;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        // The first line must match the header exactly, with nothing before or after it.
        if (lineNumber == 1) {
            if (line != kFirstLine) {
                error = "not a Taleloom crash dump";
                return false;
            }
            continue;
        }
        // Inside the log every line is kept as written, even one that looks like a key, until an
        // exact "log-end"; without that line the rest of the text becomes log.
        if (inLog) {
            if (line == "log-end") {
                inLog = false;
            } else {
                report.log.emplace_back(line);
            }
            continue;
        }
        std::string_view rest = line;
        const std::string_view key = Word(rest);
        std::uint64_t number = 0;
        std::int64_t value = 0;
        bool ok = true;
        if (key == "log-begin") {
            inLog = true;
        } else if (key == "version") {
            // Version and executable take the whole rest of the line, spaces included.
            report.version = rest;
        } else if (key == "executable") {
            report.executable = rest;
        } else if (key == "time") {
            ok = ReadSigned(rest, report.time);
        } else if (key == "pid") {
            ok = ReadSigned(rest, report.pid);
        } else if (key == "thread") {
            ok = ReadSigned(rest, report.thread);
        } else if (key == "signal") {
            // The line holds a number and then a name: "signal 11 SIGSEGV" gives 11 and "SIGSEGV",
            // with the number narrowed to int.
            ok = ReadSigned(Word(rest), value);
            report.signal = static_cast<int>(value);
            report.signalName = rest;
        } else if (key == "code") {
            ok = ReadSigned(rest, value);
            report.code = static_cast<int>(value);
        } else if (key == "address") {
            ok = ReadNumber(rest, report.address);
        } else if (key == "pc") {
            ok = ReadNumber(rest, report.pc);
        } else if (key == "register") {
            const std::string_view name = Word(rest);
            // The name must not be empty: "register rip 0x401000" stores rip with that value.
            ok = !name.empty() && ReadNumber(rest, number);
            report.registers.push_back({std::string(name), number});
        } else if (key == "frame") {
            ok = ReadNumber(rest, number);
            report.frames.push_back(number);
        } else if (key == "module") {
            CrashReport::Module module;
            // A module line holds start, end and bias, then a build id ("-" for none), and then
            // the path as the rest of the line, which may hold spaces but must not be empty.
            ok = ReadNumber(Word(rest), module.start) && ReadNumber(Word(rest), module.end) &&
                 ReadNumber(Word(rest), module.bias);
            const std::string_view id = Word(rest);
            module.buildId = id == "-" ? std::string() : std::string(id);
            module.path = rest;
            ok = ok && !module.path.empty();
            report.modules.push_back(std::move(module));
        } else if (!line.empty()) {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + " does not read: " + std::string(line);
            return false;
        }
    }
    // This holds only for an empty text; a text with just the header line reads as an empty
    // report.
    if (lineNumber == 0) {
        error = "the dump is empty";
        return false;
    }
    return true;
}

FrameLocation LocateFrame(const CrashReport& report, std::size_t frame) {
    FrameLocation location;
    if (frame >= report.frames.size()) {
        return location;
    }
    std::uint64_t at = report.frames[frame];
    // Every frame but the faulting one holds a return address, which points
    // after its call: one byte back lands in the call itself.
    if (!(frame == 0 && at == report.pc) && at > 0) {
        --at;
    }
    location.module = report.ModuleOf(at);
    if (location.module != nullptr) {
        // With at 0x7f0000001234 and bias 0x7f0000000000 the file address is 0x1234.
        location.fileAddress = at - location.module->bias;
    }
    return location;
}

std::string FormatCrashReport(const CrashReport& report,
                              const std::function<std::string(const FrameLocation&)>& symbolise) {
    std::string out;
    out += "Crash of " + BaseName(report.executable) + " " + report.version + "\n";
    out += "  executable: " + report.executable + "\n";
    char when[64] = "?";
    const std::time_t time = static_cast<std::time_t>(report.time);
    std::tm utc{};
    // When gmtime_r fails the date stays "?"; the raw seconds are printed in the parentheses in
    // either case.
    if (gmtime_r(&time, &utc) != nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    out += "  time:       " + std::string(when) + " (" + std::to_string(report.time) + ")\n";
    out += "  process:    " + std::to_string(report.pid) + ", thread " +
           std::to_string(report.thread) + "\n";
    out += "  signal:     " + std::to_string(report.signal) + " (" + report.signalName +
           "), code " + std::to_string(report.code) + ", fault address " + Hex(report.address) +
           "\n";
    out += "  pc:         " + Hex(report.pc) + "\n";
    if (!report.registers.empty()) {
        out += "\nRegisters:\n";
        for (std::size_t i = 0; i < report.registers.size(); ++i) {
            char cell[48];
            std::snprintf(cell, sizeof cell, "  %-6s %s", report.registers[i].name.c_str(),
                          Hex(report.registers[i].value, 16).c_str());
            out += cell;
            // Three registers to a row; the last cell also ends its row, so seven registers make
            // rows of 3, 3 and 1.
            out += (i % 3 == 2 || i + 1 == report.registers.size()) ? "\n" : "";
        }
    }
    out += "\nBacktrace:\n";
    for (std::size_t i = 0; i < report.frames.size(); ++i) {
        const FrameLocation location = LocateFrame(report, i);
        char head[96];
        std::snprintf(head, sizeof head, "  #%-3zu %s", i, Hex(report.frames[i], 16).c_str());
        out += head;
        if (location.module != nullptr) {
            out += "  " + BaseName(location.module->path) + "+" + Hex(location.fileAddress);
            // Only frames inside a module reach symbolise; an empty callback or an empty answer
            // adds nothing after the module offset.
            const std::string symbol = symbolise ? symbolise(location) : std::string();
            if (!symbol.empty()) {
                out += "  " + symbol;
            }
        } else {
            out += "  ?";
        }
        out += "\n";
    }
    out += "\nModules:\n";
    for (const CrashReport::Module& module : report.modules) {
        // An empty build id prints as "(no build id)" so that the columns stay filled.
        out += "  " + Hex(module.start, 16) + "-" + Hex(module.end, 16) + "  " +
               (module.buildId.empty() ? std::string("(no build id)") : module.buildId) + "  " +
               module.path + "\n";
    }
    out += "\nLast log lines:\n";
    if (report.log.empty()) {
        out += "  (none)\n";
    }
    for (const std::string& line : report.log) {
        out += "  " + line + "\n";
    }
    return out;
}

} // namespace shell
