/*
 * Reads this machine's identifiers from Linux sources: the host name, the machine-id files,
 * /dev/disk links, /proc files and uname. Each result passes through Fill, which cuts it to its
 * field and reports whether anything is left. Each getter clears `out` first.
 */
#include "support/core/Helper.h"

#include "support/core/EkText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <sys/utsname.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace core {

namespace {

// Keeps a text within a field of `size` bytes that also holds a terminator.
bool Fill(std::string& out, std::string text, std::size_t size) {
    // Keeps size - 1 bytes to leave room for the terminator, so a 200-byte host name with size 128
    // becomes its first 127 bytes. An empty text gives false.
    if (text.size() >= size) {
        text.resize(size - 1);
    }
    out = std::move(text);
    return !out.empty();
}

std::string Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string ReadFirstLine(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return Trim(line);
}

} // namespace

bool Helper::GetDeviceName(std::string& out) {
    out.clear();
    char name[256] = {};
    // Passing one byte less than the zeroed array keeps a terminator even when the name fills the
    // call's room.
    if (gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    return Fill(out, name, 128);
}

bool Helper::GetIMEI(std::string& out) {
    out.clear();
    // The dbus copy is read only when the first file is missing or blank, and each first line is
    // trimmed.
    std::string id = ReadFirstLine("/etc/machine-id");
    if (id.empty()) {
        id = ReadFirstLine("/var/lib/dbus/machine-id");
    }
    return Fill(out, id, 64);
}

bool Helper::GetHDID(std::string& out) {
    out.clear();
    std::error_code error;
    std::vector<std::string> names;
    // With the error_code form, a missing directory simply yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-id", error)) {
        std::string name = entry.path().filename().string();
        // Partitions repeat their disk's identity.
        if (name.find("-part") == std::string::npos) {
            names.push_back(std::move(name));
        }
    }
    // Sorting makes the result independent of directory order, as in "ata-A;nvme-B".
    std::sort(names.begin(), names.end());
    if (!names.empty()) {
        std::string joined;
        for (const auto& name : names) {
            if (!joined.empty()) {
                joined += ';';
            }
            joined += name;
        }
        return Fill(out, joined, 256);
    }
    // No by-id links (containers, some virtual machines): use the root
    // filesystem's UUID.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    std::string rootDevice;
    while (std::getline(mounts, line)) {
        // "id parent major:minor root mountpoint ..."
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        fields >> id >> parent >> majorMinor >> root >> mountPoint;
        // The last line mounting "/" wins, so a mount over the first root is the one taken.
        if (mountPoint == "/") {
            rootDevice = majorMinor;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-uuid", error)) {
        std::error_code ignored;
        // A by-uuid link resolves to a device such as /dev/sda2. Its /sys/class/block/sda2/dev
        // file holds the same major:minor text that mountinfo gives.
        const auto target = std::filesystem::canonical(entry.path(), ignored);
        if (!ignored && !rootDevice.empty()) {
            const std::string devFile = "/sys/class/block/" + target.filename().string() + "/dev";
            if (ReadFirstLine(devFile.c_str()) == rootDevice) {
                return Fill(out, entry.path().filename().string(), 256);
            }
        }
    }
    // False when no root device was found or no UUID link points at it.
    return false;
}

bool Helper::GetCPUID(std::string& out) {
    out.clear();
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.empty()) {
            break; // the first processor is enough
        }
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            // emplace keeps the first value of a repeated key.
            fields.emplace(Trim(std::string_view(line).substr(0, colon)),
                           Trim(std::string_view(line).substr(colon + 1)));
        }
    }
    std::string id;
    // x86 and ARM name their fields differently. Present, non-empty values are joined with "-",
    // giving "V-6-158-10" when vendor_id is V.
    for (const char* key : {"vendor_id", "cpu family", "model", "stepping", "CPU implementer",
                            "CPU part", "CPU variant", "CPU revision"}) {
        const auto it = fields.find(key);
        if (it != fields.end() && !it->second.empty()) {
            if (!id.empty()) {
                id += '-';
            }
            id += it->second;
        }
    }
    return Fill(out, id, 64);
}

bool Helper::GetOSVerstion(std::string& out) {
    out.clear();
    utsname name{};
    if (uname(&name) != 0) {
        return false;
    }
    // For example "Linux 6.1.0".
    return Fill(out, std::string(name.sysname) + " " + name.release, 64);
}

bool Helper::GetEK(std::string& out) {
    // Cut to 31 bytes like the other texts.
    return Fill(out, TALELOOM_EK_TEXT, 32);
}

} // namespace core
