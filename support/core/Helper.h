#pragma once

#include <string>

namespace core {

// Identifiers of this machine and the text behind the local key. Each getter
// fills `out` and returns true, or returns false and leaves `out` empty; the
// caller then uses an empty text. Texts never exceed the sizes noted (bytes,
// terminator included, as the servers' fields expect).
class Helper {
public:
    // Host name (128).
    static bool GetDeviceName(std::string& out);
    // A stable machine number standing in for a phone's IMEI (64): derived
    // from /etc/machine-id.
    static bool GetIMEI(std::string& out);
    // Disk identity (256): the serial-number names of /dev/disk/by-id, else the
    // UUID of the root filesystem.
    static bool GetHDID(std::string& out);
    // Processor identity (64): vendor, family, model and stepping from
    // /proc/cpuinfo.
    static bool GetCPUID(std::string& out);
    // Operating system name and kernel release (64).
    static bool GetOSVerstion(std::string& out);
    // The fixed text behind the local key (32). The same on every machine and
    // run. Never print or log it.
    static bool GetEK(std::string& out);
};

} // namespace core
