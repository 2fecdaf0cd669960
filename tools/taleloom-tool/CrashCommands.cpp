/*
 * Implements the crash-report command: it reads a crash dump, parses it with
 * shell::ReadCrashReport and prints it with shell::FormatCrashReport. With --symbols, it looks for
 * the binary among the dump's modules by the GNU build id read from the binary's ELF notes, and
 * otherwise by file name with a warning. It then collects the file addresses of frames in that
 * module and runs addr2line once over all of them. The resulting names feed a callback that
 * FormatCrashReport calls per frame; frames in other modules get an empty string.
 */
#include "tools/taleloom-tool/CrashCommands.h"

#include "book/FileAccess.h"
#include "shell/CrashReport.h"
#include "support/core/Buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp, so addr2line inherits this process's environment.
extern char** environ;

namespace tool {

namespace {

int Fail(const std::string& text) {
    std::cerr << "taleloom-tool: " << text << '\n';
    return 1;
}

int Usage() {
    std::cerr << "usage: taleloom-tool crash-report DUMP [--symbols BINARY]\n";
    return 2;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Succeeds only when pread returns exactly size bytes, so a short read at the end of the file
// counts as failure.
bool ReadAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
    return ::pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The GNU build id of a 64-bit ELF file; empty when it has none or cannot be read.
std::string BuildIdOf(const std::string& path) {
    // O_CLOEXEC keeps this descriptor out of any child process spawned later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string id;
    Elf64_Ehdr header{};
    // The magic, the 64-bit class and a program header entry size equal to Elf64_Phdr are checked
    // before any offset from the header is used.
    if (ReadAt(fd, 0, &header, sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        // The search stops at the first build id found.
        for (int i = 0; i < header.e_phnum && id.empty(); ++i) {
            Elf64_Phdr program{};
            if (!ReadAt(fd, header.e_phoff + static_cast<std::uint64_t>(i) * sizeof program,
                        &program, sizeof program) ||
                program.p_type != PT_NOTE || program.p_filesz > (1u << 20)) {
                continue;
            }
            std::string notes(program.p_filesz, '\0');
            if (!ReadAt(fd, program.p_offset, notes.data(), notes.size())) {
                continue;
            }
            std::size_t at = 0;
            while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
                Elf64_Nhdr note{};
                std::memcpy(&note, notes.data() + at, sizeof note);
                const std::size_t name = at + sizeof note;
                // The name and descriptor are each padded to 4 bytes. For the usual GNU id, namesz
                // 4 and descsz 20 give next = at + 12 + 4 + 20 = at + 36.
                const std::size_t desc = name + ((note.n_namesz + 3u) & ~3u);
                const std::size_t next = desc + ((note.n_descsz + 3u) & ~3u);
                // A note that runs past the segment ends the scan of this segment.
                if (next > notes.size()) {
                    break;
                }
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    notes.compare(name, 3, "GNU") == 0) {
                    static const char kDigits[] = "0123456789abcdef";
                    // Each byte becomes two lowercase hex digits, so 0x3f gives "3f". This is the
                    // form compared with the dump's module buildId.
                    for (std::size_t b = 0; b < note.n_descsz; ++b) {
                        const auto byte = static_cast<unsigned char>(notes[desc + b]);
                        id.push_back(kDigits[byte >> 4]);
                        id.push_back(kDigits[byte & 0xF]);
                    }
                    break;
                }
                at = next;
            }
        }
    }
    ::close(fd);
    return id;
}

// Runs addr2line over the binary for the addresses; for each, "function at
// file:line" or empty when addr2line knows nothing of it. Empty map when
// addr2line cannot run.
std::map<std::uint64_t, std::string> Symbolise(const std::string& binary,
                                               const std::vector<std::uint64_t>& addresses) {
    std::map<std::uint64_t, std::string> names;
    if (addresses.empty()) {
        return names;
    }
    // -f adds function names and -C demangles them. The addresses follow as "0x..." hex arguments
    // in the order given.
    std::vector<std::string> args{"addr2line", "-f", "-C", "-e", binary};
    for (const std::uint64_t address : addresses) {
        char text[32];
        // Room for "0x", up to 16 hex digits and the terminator.
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
        args.emplace_back(text);
    }
    std::vector<char*> argv;
    // posix_spawnp takes mutable char pointers; args must outlive the spawn.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int output[2];
    // Both ends are close-on-exec. The dup2 file action gives the child a copy as stdout that
    // survives exec, while the originals close in the child.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return names;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawned =
        ::posix_spawnp(&child, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    // If the spawn fails, text stays empty and the function returns an empty map.
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            // Reads to end of file, retrying reads interrupted by signals.
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        // Reaps the child, retrying on EINTR; the exit status is not used.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(output[0]);
    // Two lines per address: the function, then file:line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits on newlines; a final line without a newline is kept.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    // Line pairs are matched to addresses in order. If output is short, the trailing addresses get
    // no entry.
    for (std::size_t i = 0; i < addresses.size() && 2 * i + 1 < lines.size(); ++i) {
        const std::string& function = lines[2 * i];
        std::string place = lines[2 * i + 1];
        // Drops a trailing " (discriminator N)" note from the place.
        if (const std::size_t note = place.find(" (discriminator"); note != std::string::npos) {
            place.erase(note);
        }
        std::string name;
        if (function != "??") {
            name = function;
        }
        if (place.rfind("??", 0) != 0) {
            name += (name.empty() ? "" : " at ") + place;
        }
        names[addresses[i]] = name;
    }
    return names;
}

} // namespace

int CrashReport(const std::vector<std::string>& args) {
    std::string dump;
    std::string binary;
    // Accepts one dump, the first argument not starting with '-', and --symbols at most once.
    // Anything else, including an empty argument, prints the usage.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--symbols") {
            if (i + 1 >= args.size() || !binary.empty()) {
                return Usage();
            }
            binary = args[++i];
        } else if (dump.empty() && !args[i].empty() && args[i][0] != '-') {
            dump = args[i];
        } else {
            return Usage();
        }
    }
    if (dump.empty()) {
        return Usage();
    }
    core::Buffer bytes;
    if (!book::ReadWholeFile(dump, bytes)) {
        return Fail("cannot read " + dump);
    }
    shell::CrashReport report;
    std::string error;
    if (!shell::ReadCrashReport(bytes.View(), report, error)) {
        return Fail(dump + ": " + error);
    }
    std::function<std::string(const shell::FrameLocation&)> symbolise;
    std::map<std::uint64_t, std::string> names;
    if (!binary.empty()) {
        // Checked first because BuildIdOf returns empty for an unreadable file, which would look
        // like a binary without a build id.
        if (::access(binary.c_str(), R_OK) != 0) {
            return Fail("cannot read " + binary);
        }
        // The binary's module in the dump: by build id, else by name.
        const std::string id = BuildIdOf(binary);
        const shell::CrashReport::Module* module = nullptr;
        for (const auto& candidate : report.modules) {
            // An empty id matches nothing, so a binary without a build id goes straight to the
            // name match.
            if (!id.empty() && candidate.buildId == id) {
                module = &candidate;
                break;
            }
        }
        if (module == nullptr) {
            for (const auto& candidate : report.modules) {
                // Only base names are compared, so the binary's directory may differ from the
                // crashed program's.
                if (BaseName(candidate.path) == BaseName(binary)) {
                    module = &candidate;
                    break;
                }
            }
            if (module != nullptr) {
                std::cerr << "taleloom-tool: warning: the build id of " << binary
                          << " differs from the crashed program's; the names may be wrong\n";
            }
        }
        if (module == nullptr) {
            return Fail(binary + " is none of the modules of the crashed program");
        }
        std::vector<std::uint64_t> addresses;
        for (std::size_t i = 0; i < report.frames.size(); ++i) {
            // LocateFrame gives each frame's module and its address within that module's file,
            // which is what addr2line takes.
            const shell::FrameLocation location = shell::LocateFrame(report, i);
            if (location.module == module) {
                addresses.push_back(location.fileAddress);
            }
        }
        names = Symbolise(binary, addresses);
        // Addresses to look up with no names back means the pipe, the spawn or addr2line's output
        // failed.
        if (names.empty() && !addresses.empty()) {
            return Fail("addr2line could not be run (it comes with binutils)");
        }
        // The lambda refers to names and to module, which points into report.modules. Both live
        // until after FormatCrashReport returns below.
        symbolise = [&names, module](const shell::FrameLocation& location) {
            if (location.module != module) {
                return std::string();
            }
            const auto it = names.find(location.fileAddress);
            return it == names.end() ? std::string() : it->second;
        };
    }
    // Without --symbols, symbolise is an empty std::function when passed to FormatCrashReport.
    std::cout << shell::FormatCrashReport(report, symbolise);
    return 0;
}

} // namespace tool
