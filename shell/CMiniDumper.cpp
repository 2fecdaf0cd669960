/*
 * Installs a process-wide handler for five fatal signals that writes a text crash report and then
 * lets the signal kill the process as usual. Install copies the executable and fallback paths into
 * static buffers and warms up backtrace(). It then sets an alternate stack and registers
 * OnFatalSignal, keeping the previous actions for Remove. At a crash, OnFatalSignal lets one
 * thread at a time through g_owner. WriteAndName builds the dump name, and WriteDump fills a
 * ".part" file with the header, registers, backtrace, ELF modules from /proc/self/maps and the
 * recent log. The file is renamed once complete. All buffers the handler uses are static, so
 * nothing is allocated at crash time.
 */
#include "shell/CMiniDumper.h"

#include "shell/UpgradeRules.h"
#include "support/core/RecentLog.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set under AddressSanitizer, where Install declines to take the signals.
#define TALELOOM_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALELOOM_UNDER_ASAN 1
#endif

namespace shell {

namespace {

// Everything the handler reads is prepared here before any crash.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Room for a path of PATH_MAX bytes plus its terminator.
constexpr std::size_t kPathBytes = PATH_MAX + 1;
constexpr int kMaxFrames = 128;

// Previous signal actions, indexed in step with kSignals and restored by Remove.
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
// Prefix for dumps beside the executable. It is emptied by Install when that folder is not
// writable, so WriteAndName then uses the fallback prefix.
char g_executable[kPathBytes];
char g_fallbackFolder[kPathBytes];
char g_fallbackPrefix[kPathBytes];
// The extra bytes hold ".", the signed 32-bit seconds and ".dmp". The part path has further room
// for ".part".
char g_finalPath[kPathBytes + 32];
char g_partPath[kPathBytes + 40];
// Thread id of the thread writing a dump; 0 while no crash is being handled.
std::atomic<pid_t> g_owner{0};
// Alternate signal stack, so a stack overflow still leaves room to run the handler.
alignas(16) char g_altStack[128 * 1024];
// /proc/self/maps as read by the handler (one writer: the owner).
char g_maps[512 * 1024];

// ------------------------------------------------------------ text output

std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

// Copies only when text plus its terminator fits; otherwise target is left untouched. With
// capacity 4, "abc" fits and "abcd" does not.
bool Copy(char* target, std::size_t capacity, const char* text) {
    const std::size_t n = Length(text);
    if (n + 1 > capacity) {
        return false;
    }
    for (std::size_t i = 0; i <= n; ++i) {
        target[i] = text[i];
    }
    return true;
}

// A buffered writer over a descriptor, with number formatting of its own.
class Out {
public:
    explicit Out(int fd) : m_fd(fd) {}
    // Flushing on destruction writes out whatever the last calls buffered, such as WriteDump's
    // final "log-end" line.
    ~Out() { Flush(); }

    Out& Text(const char* text) { return Bytes(text, Length(text)); }
    Out& Bytes(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (m_used == sizeof m_buffer) {
                Flush();
            }
            m_buffer[m_used++] = data[i];
        }
        return *this;
    }
    Out& Char(char c) { return Bytes(&c, 1); }
    // Lowercase digits with no leading zeros, built in reverse and emitted from the end. For
    // example, 255 gives "0xff", and the do-while makes 0 give "0x0".
    Out& Hex(std::uint64_t value) {
        char digits[18];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        Text("0x");
        while (n > 0) {
            Char(digits[--n]);
        }
        return *this;
    }
    Out& Dec(long long value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // The magnitude is negated in unsigned arithmetic, so even the most negative value
        // converts without overflow. For example, -42 gives "-42".
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            Char('-');
        }
        while (n > 0) {
            Char(digits[--n]);
        }
        return *this;
    }
    // EINTR is retried and partial writes advance the data pointer. An error or a zero-byte write
    // drops the rest, and the buffer is emptied either way.
    void Flush() {
        const char* data = m_buffer;
        while (m_used > 0) {
            const ssize_t written = ::write(m_fd, data, m_used);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            data += written;
            m_used -= static_cast<std::size_t>(written);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[4096];
    std::size_t m_used = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// ------------------------------------------------------------ registers

std::uint64_t ProgramCounter(const void* context) {
    if (context == nullptr) {
        return 0;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

void WriteRegisters(Out& out, const void* context) {
    if (context == nullptr) {
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    // On x86-64, cr2 holds the faulting address of a page fault, and err and trapno describe the
    // trap.
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rax", REG_RAX}, {"rbx", REG_RBX},       {"rcx", REG_RCX},
                      {"rdx", REG_RDX}, {"rsi", REG_RSI},       {"rdi", REG_RDI},
                      {"rbp", REG_RBP}, {"rsp", REG_RSP},       {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10},       {"r11", REG_R11},
                      {"r12", REG_R12}, {"r13", REG_R13},       {"r14", REG_R14},
                      {"r15", REG_R15}, {"rip", REG_RIP},       {"eflags", REG_EFL},
                      {"err", REG_ERR}, {"trapno", REG_TRAPNO}, {"cr2", REG_CR2}};
    for (const auto& reg : kRegisters) {
        out.Text("register ")
            .Text(reg.name)
            .Char(' ')
            .Hex(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[reg.index]))
            .Char('\n');
    }
#elif defined(__aarch64__)
    // On AArch64 this writes x0 to x30, then sp, pc and pstate.
    for (int i = 0; i < 31; ++i) {
        out.Text("register x").Dec(i).Char(' ').Hex(uc->uc_mcontext.regs[i]).Char('\n');
    }
    out.Text("register sp ").Hex(uc->uc_mcontext.sp).Char('\n');
    out.Text("register pc ").Hex(uc->uc_mcontext.pc).Char('\n');
    out.Text("register pstate ").Hex(uc->uc_mcontext.pstate).Char('\n');
#else
    (void)uc;
    (void)out;
#endif
}

// ------------------------------------------------------------ modules

bool ParseHex(const char*& p, const char* end, std::uint64_t& value) {
    // Accumulates hex digits and leaves p on the first non-digit. Returns true only if at least
    // one digit was read. For example, "7f3a-1000" gives 0x7f3a with p on '-'.
    value = 0;
    const char* start = p;
    while (p < end) {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        ++p;
    }
    return p != start;
}

// Moves past the current field and the spaces after it, leaving p at the start of the next field.
void SkipField(const char*& p, const char* end) {
    while (p < end && *p != ' ') {
        ++p;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
}

bool SameText(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    if (aLength != bLength) {
        return false;
    }
    for (std::size_t i = 0; i < aLength; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// One file's run of consecutive mappings: it starts at the mapping holding the ELF header and
// extends to the end of the last mapping with the same path.
struct Module {
    const char* path = nullptr;
    std::size_t pathLength = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;      // of the last mapping of the same file
    std::uint64_t firstEnd = 0; // of the mapping with the ELF header
};

// The load bias and the GNU build id of the ELF image whose header is mapped
// at [start, end); reads only memory of that mapping.
void WriteElfFacts(Out& out, std::uint64_t start, std::uint64_t end) {
    std::uint64_t bias = start;
    const auto* base = reinterpret_cast<const unsigned char*>(start);
    const std::uint64_t size = end - start;
    bool elf = size >= sizeof(ElfW(Ehdr)) && base[0] == 0x7f && base[1] == 'E' && base[2] == 'L' &&
               base[3] == 'F';
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    // A program header table of unexpected entry size, or one reaching past the first mapping,
    // disables ELF parsing. Every later read then stays inside [start, end).
    if (elf && (header->e_phentsize != sizeof(ElfW(Phdr)) ||
                header->e_phoff + static_cast<std::uint64_t>(header->e_phnum) * sizeof(ElfW(Phdr)) >
                    size)) {
        elf = false;
    }
    const ElfW(Phdr)* headers =
        elf ? reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff) : nullptr;
    if (elf) {
        for (int i = 0; i < header->e_phnum; ++i) {
            if (headers[i].p_type == PT_LOAD) {
                // The first PT_LOAD decides the bias, since the mapping at file offset 0
                // corresponds to its p_vaddr - p_offset. A shared object with p_vaddr 0 and
                // p_offset 0 gets bias = start. An executable linked at 0x400000 and mapped there
                // gets bias 0.
                bias = start - (headers[i].p_vaddr - headers[i].p_offset);
                break;
            }
        }
    }
    out.Hex(bias).Char(' ');
    bool found = false;
    for (int i = 0; elf && !found && i < header->e_phnum; ++i) {
        if (headers[i].p_type != PT_NOTE) {
            continue;
        }
        const std::uint64_t notes = bias + headers[i].p_vaddr;
        const std::uint64_t notesEnd = notes + headers[i].p_filesz;
        // Notes outside the first mapping, or whose range wraps, are skipped rather than read.
        if (notes < start || notesEnd > end || notesEnd < notes) {
            continue;
        }
        std::uint64_t at = notes;
        while (!found && at + sizeof(ElfW(Nhdr)) <= notesEnd) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const std::uint64_t name = at + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to 4 bytes. "GNU\0" (n_namesz 4) puts desc at
            // name+4, and a 20-byte id puts the next note at desc+20.
            const std::uint64_t desc = name + ((note->n_namesz + 3u) & ~3u);
            const std::uint64_t next = desc + ((note->n_descsz + 3u) & ~3u);
            // A note running past the segment, or one that does not advance, ends the walk.
            if (next > notesEnd || next <= at) {
                break;
            }
            const auto* nameBytes = reinterpret_cast<const char*>(name);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && nameBytes[0] == 'G' &&
                nameBytes[1] == 'N' && nameBytes[2] == 'U' && note->n_descsz > 0) {
                const auto* id = reinterpret_cast<const unsigned char*>(desc);
                for (std::uint32_t b = 0; b < note->n_descsz; ++b) {
                    out.Char("0123456789abcdef"[id[b] >> 4]).Char("0123456789abcdef"[id[b] & 0xF]);
                }
                found = true;
            }
            at = next;
        }
    }
    if (!found) {
        out.Char('-');
    }
}

// Same magic test as WriteElfFacts. It separates mapped ELF images from other mapped files.
bool HasElfHeader(std::uint64_t start, std::uint64_t end) {
    const auto* base = reinterpret_cast<const unsigned char*>(start);
    return end - start >= sizeof(ElfW(Ehdr)) && base[0] == 0x7f && base[1] == 'E' &&
           base[2] == 'L' && base[3] == 'F';
}

void EmitModule(Out& out, const Module& module) {
    // Mapped data files (locales, translations) are no modules.
    if (!HasElfHeader(module.start, module.firstEnd)) {
        return;
    }
    // Module line format: "module <start> <end> <bias> <build id> <path>".
    out.Text("module ").Hex(module.start).Char(' ').Hex(module.end).Char(' ');
    WriteElfFacts(out, module.start, module.firstEnd);
    out.Char(' ').Bytes(module.path, module.pathLength).Char('\n');
}

// Reads /proc/self/maps into the static g_maps buffer, with anything past 512 KiB ignored.
// Consecutive file-backed lines of one path are then grouped into one module line each.
void WriteModules(Out& out) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::size_t used = 0;
    while (used < sizeof g_maps) {
        const ssize_t got = ::read(fd, g_maps + used, sizeof g_maps - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    Module current;
    const char* p = g_maps;
    const char* const end = g_maps + used;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        // A final line without a newline is dropped, including one cut by the buffer limit.
        if (lineEnd == end) {
            break; // a cut last line
        }
        std::uint64_t start = 0;
        std::uint64_t stop = 0;
        std::uint64_t offset = 0;
        const char* q = p;
        bool ok =
            ParseHex(q, lineEnd, start) && q < lineEnd && *q++ == '-' && ParseHex(q, lineEnd, stop);
        SkipField(q, lineEnd); // to the permissions
        const char* perms = q;
        SkipField(q, lineEnd);
        ok = ok && ParseHex(q, lineEnd, offset);
        SkipField(q, lineEnd); // offset
        SkipField(q, lineEnd); // device
        SkipField(q, lineEnd); // inode
        const char* path = q;
        const std::size_t pathLength = static_cast<std::size_t>(lineEnd - q);
        // Only file-backed mappings count: their path starts with '/'. Anonymous regions and names
        // like "[stack]" are passed over.
        if (ok && pathLength > 0 && path[0] == '/') {
            if (current.path != nullptr &&
                SameText(current.path, current.pathLength, path, pathLength)) {
                current.end = stop;
            } else {
                if (current.path != nullptr) {
                    EmitModule(out, current);
                    current = Module{};
                }
                // A new module starts only at a readable mapping with file offset 0, where the ELF
                // header is. Other lines of a new path leave no module open.
                if (offset == 0 && perms < lineEnd && perms[0] == 'r') {
                    current = Module{path, pathLength, start, stop, stop};
                }
            }
        }
        p = lineEnd + 1;
    }
    if (current.path != nullptr) {
        EmitModule(out, current);
    }
}

// ------------------------------------------------------------ the handler

void WriteAndName(int signal, const siginfo_t* info, const void* context) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The name carries the low 32 bits of the time as a signed number.
    const long long seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.tv_sec));
    for (const char* prefix :
         {static_cast<const char*>(g_executable), static_cast<const char*>(g_fallbackPrefix)}) {
        // The executable prefix is tried first and the fallback prefix second. An emptied prefix
        // is skipped, and the first file that opens takes the dump.
        if (prefix[0] == '\0') {
            continue;
        }
        if (prefix == g_fallbackPrefix) {
            ::mkdir(g_fallbackFolder, 0700);
        }
        // name = prefix "." seconds ".dmp"; the part file adds ".part"
        std::size_t n = 0;
        const std::size_t prefixLength = Length(prefix);
        // Paths whose prefix leaves too little room for the suffixes are skipped instead of
        // overflowing the buffers.
        if (prefixLength + 40 > sizeof g_finalPath) {
            continue;
        }
        for (std::size_t i = 0; i < prefixLength; ++i) {
            g_finalPath[n++] = prefix[i];
        }
        g_finalPath[n++] = '.';
        char digits[24];
        int d = 0;
        unsigned long long magnitude = seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds)
                                                   : static_cast<unsigned long long>(seconds);
        do {
            digits[d++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (seconds < 0) {
            g_finalPath[n++] = '-';
        }
        while (d > 0) {
            g_finalPath[n++] = digits[--d];
        }
        const char suffix[] = ".dmp";
        // sizeof includes the terminator, so the final path ends up terminated.
        for (std::size_t i = 0; i < sizeof suffix; ++i) {
            g_finalPath[n + i] = suffix[i];
        }
        Copy(g_partPath, sizeof g_partPath, g_finalPath);
        const std::size_t finalLength = Length(g_partPath);
        const char part[] = ".part";
        for (std::size_t i = 0; i < sizeof part; ++i) {
            g_partPath[finalLength + i] = part[i];
        }
        const int fd =
            ::open(g_partPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            continue;
        }
        // fsync before rename makes the ".dmp" name appear only for a complete file. A dump cut
        // short stays under ".part".
        CMiniDumper::WriteDump(fd, signal, info, context);
        ::fsync(fd);
        ::close(fd);
        ::rename(g_partPath, g_finalPath);
        return;
    }
}

// Default actions for all five signals, so the signal sent next terminates the process.
void RestoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t expected = 0;
    // The compare-exchange claims the dump for this thread. A failure tells whether this same
    // thread faulted again while writing, or whether another thread owns the dump.
    while (!g_owner.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault while writing the dump: end as the first signal would.
            RestoreDefaults();
            ::syscall(SYS_tgkill, ::getpid(), self, signal);
            errno = savedErrno;
            return;
        }
        // Another thread writes its dump and then ends the process.
        expected = 0;
        // A waiting thread loops in 20 ms sleeps. It normally never writes, because the owner ends
        // the process.
        timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    WriteAndName(signal, info, context);
    // The signal ends the process as it would have without the handler (a
    // fault re-raises when the instruction runs again; a sent signal is
    // sent again), so the parent sees the crash.
    RestoreDefaults();
    ::syscall(SYS_tgkill, ::getpid(), self, signal);
    errno = savedErrno;
}

} // namespace

// Returns false under AddressSanitizer, when already installed, or when a path does not fit its
// static buffer.
bool CMiniDumper::Install(const std::filesystem::path& executable,
                          const std::filesystem::path& fallbackFolder) {
#if defined(TALELOOM_UNDER_ASAN)
    // The sanitizer reports these signals itself and must keep them.
    constexpr bool kSanitizerOwnsSignals = true;
#else
    constexpr bool kSanitizerOwnsSignals = false;
#endif
    if (kSanitizerOwnsSignals || g_installed.load()) {
        return false;
    }
    const std::string prefix = (fallbackFolder / executable.filename()).string();
    if (!Copy(g_executable, sizeof g_executable, executable.c_str()) ||
        !Copy(g_fallbackFolder, sizeof g_fallbackFolder, fallbackFolder.c_str()) ||
        !Copy(g_fallbackPrefix, sizeof g_fallbackPrefix, prefix.c_str())) {
        return false;
    }
    // The folder beside the executable is tried first at the crash; when it
    // cannot be written the data folder takes the dump.
    if (::access(executable.parent_path().c_str(), W_OK) != 0) {
        g_executable[0] = '\0';
    }
    // backtrace() loads the unwinder on its first call: not in the handler.
    void* warm[4];
    (void)::backtrace(warm, 4);
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    g_installed.store(true);
    return true;
}

void CMiniDumper::Remove() {
    // The exchange makes a second Remove, or a Remove without Install, do nothing.
    if (!g_installed.exchange(false)) {
        return;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

bool CMiniDumper::Installed() {
    return g_installed.load();
}

// Report order: header lines, registers, backtrace frames, module lines, then the recent log
// between "log-begin" and "log-end".
void CMiniDumper::WriteDump(int fd, int signal, const siginfo_t* info, const void* context) {
    Out out(fd);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.Text("Taleloom crash report 1\n");
    out.Text("version ").Text(kOwnVersion).Char('\n');
    // Names the executable path, or the fallback prefix when the executable's folder was not
    // writable.
    out.Text("executable ")
        .Text(g_executable[0] != '\0' ? g_executable : g_fallbackPrefix)
        .Char('\n');
    out.Text("time ").Dec(static_cast<long long>(now.tv_sec)).Char('\n');
    out.Text("pid ").Dec(::getpid()).Char('\n');
    out.Text("thread ").Dec(static_cast<long long>(::syscall(SYS_gettid))).Char('\n');
    out.Text("signal ").Dec(signal).Char(' ').Text(SignalName(signal)).Char('\n');
    if (info != nullptr) {
        out.Text("code ").Dec(info->si_code).Char('\n');
        out.Text("address ").Hex(reinterpret_cast<std::uintptr_t>(info->si_addr)).Char('\n');
    }
    const std::uint64_t pc = ProgramCounter(context);
    out.Text("pc ").Hex(pc).Char('\n');
    WriteRegisters(out, context);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // The frames of the handler itself come first: start at the faulting
    // instruction when the unwinder found it.
    int first = 0;
    // When no frame matches the program counter, every frame is written from 0, including the
    // handler's own.
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    for (int i = first; i < count; ++i) {
        out.Text("frame ").Hex(reinterpret_cast<std::uintptr_t>(frames[i])).Char('\n');
    }
    WriteModules(out);
    out.Text("log-begin\n");
    // Out is flushed before RecentLog writes straight to fd, so the log text lands after
    // "log-begin".
    out.Flush();
    core::RecentLog::WriteTo(fd);
    out.Text("log-end\n");
}

// Same truncation as WriteAndName. 1 gives prefix + ".1.dmp", 0x100000007 gives ".7.dmp", and
// 0xFFFFFFFF gives ".-1.dmp".
std::string CMiniDumper::DumpName(const std::string& prefix, long long seconds) {
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
    return prefix + "." + std::to_string(low) + ".dmp";
}

} // namespace shell
