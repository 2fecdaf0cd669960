#pragma once

#include <filesystem>
#include <string>

namespace services {

// The identity of this device as the servers know it, kept in "di.info" in
// the data folder so that it stays the same from run to run: device name,
// imei, hdid, cpuid and os. Used while the services start and then only read.
class DeviceIdentity {
public:
    // `file` is the path of "di.info".
    explicit DeviceIdentity(std::filesystem::path file);

    // Reads the file into the members. False (members unchanged) when it is
    // missing, cannot be deciphered or parsed, or has no "di" element.
    bool LoadDeviceIdentity();

    // Writes the members to the file. False when it cannot be written.
    bool SaveDeviceIdentity() const;

    // Keeps the stored identity when the file loads and its hdid, cpuid and
    // os are this machine's; otherwise takes all five values from this
    // machine and saves them. False only when a fresh identity could not be
    // saved (it is still used for this run).
    bool EnsureDeviceIdentity();

    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetImei() const { return m_imei; }
    const std::string& GetHdid() const { return m_hdid; }
    const std::string& GetCpuId() const { return m_cpuId; }
    const std::string& GetOs() const { return m_os; }

    // The device code sent to the servers: the MD5 hex of the device name.
    std::string GetDeviceCode() const;

private:
    std::filesystem::path m_file;
    std::string m_deviceName;
    std::string m_imei;
    std::string m_hdid;
    std::string m_cpuId;
    std::string m_os;
};

} // namespace services
