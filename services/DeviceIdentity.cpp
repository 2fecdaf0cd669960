/*
 * Keeps the device identity in a small XML state file. Loading reads five attributes of a "di"
 * element, and saving writes them back. EnsureDeviceIdentity compares the stored hdid, cpuid and
 * os with what the helper reports now, and rebuilds and saves all five values when the file cannot
 * be read or any of the three differs. The device code comes from the device name alone.
 */
#include "services/DeviceIdentity.h"

#include "services/StateFile.h"
#include "support/core/Helper.h"
#include "support/core/Md5.h"

namespace services {

namespace {

// What a core::Helper getter reports; a failing call gives an empty text.
std::string Ask(bool (*getter)(std::string&)) {
    // Whatever a failing getter wrote into the text is discarded, so a failure always reads as
    // empty.
    std::string text;
    if (!getter(text)) {
        text.clear();
    }
    return text;
}

} // namespace

DeviceIdentity::DeviceIdentity(std::filesystem::path file) : m_file(std::move(file)) {}

bool DeviceIdentity::LoadDeviceIdentity() {
    pugi::xml_document document;
    std::string parserText;
    // Any status but Ok returns before a member is touched.
    if (ReadStateFile(m_file, document, parserText) != StateFileStatus::Ok) {
        return false;
    }
    const pugi::xml_node di = document.child("di");
    if (!di) {
        return false;
    }
    // Missing attributes read as empty strings, so a partial element still loads and counts as
    // success.
    m_deviceName = di.attribute("dn").as_string();
    m_imei = di.attribute("imei").as_string();
    m_hdid = di.attribute("hdid").as_string();
    m_cpuId = di.attribute("cpuid").as_string();
    m_os = di.attribute("os").as_string();
    return true;
}

bool DeviceIdentity::SaveDeviceIdentity() const {
    pugi::xml_document document;
    pugi::xml_node di = NewStateDocument(document, "di");
    di.append_attribute("dn") = m_deviceName.c_str();
    di.append_attribute("imei") = m_imei.c_str();
    di.append_attribute("hdid") = m_hdid.c_str();
    di.append_attribute("cpuid") = m_cpuId.c_str();
    di.append_attribute("os") = m_os.c_str();
    // Only a full Ok status from the state-file writer counts as saved.
    return WriteStateFile(m_file, document, 0666) == StateWriteStatus::Ok;
}

bool DeviceIdentity::EnsureDeviceIdentity() {
    // The live values are asked for before loading so they can be compared with the stored ones;
    // device name and imei take no part in the comparison.
    const std::string hdid = Ask(core::Helper::GetHDID);
    const std::string cpuId = Ask(core::Helper::GetCPUID);
    const std::string os = Ask(core::Helper::GetOSVerstion);
    if (LoadDeviceIdentity() && m_hdid == hdid && m_cpuId == cpuId && m_os == os) {
        return true;
    }
    // No identity yet, a damaged one, or one written on another machine (or
    // before an operating system upgrade): this machine's, from now on.
    m_deviceName = Ask(core::Helper::GetDeviceName);
    m_imei = Ask(core::Helper::GetIMEI);
    m_hdid = hdid;
    m_cpuId = cpuId;
    m_os = os;
    return SaveDeviceIdentity();
}

// Depends only on the device name, so two devices with the same name give the same code.
std::string DeviceIdentity::GetDeviceCode() const {
    return core::Md5Hex(m_deviceName);
}

} // namespace services
