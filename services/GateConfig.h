#pragma once

#include "support/core/ServiceResult.h"
#include "support/network/ServerAddress.h"

#include <optional>
#include <string>
#include <string_view>

namespace core {
class ZipFileReader;
}

namespace services {

// Entries of the resource archive that tell the program where its platform is.
inline constexpr char kServerConfigEntry[] = "server.xml";
inline constexpr char kAnnouncementConfigEntry[] = "announcementserver.xml";
inline constexpr char kPublicKeyEntry[] = "public.pem";

// The content of server.xml (gate and optional backup gate) or of
// announcementserver.xml (gate only): elements `gate` and `gate_backup` with
// the attributes `ip` and `port`, either at the top level of the document or
// directly inside its root element. Both files are stored enciphered with
// the local cipher.
struct GateConfig {
    network::GateAddress gate;
    std::optional<network::GateAddress> backup;

    bool operator==(const GateConfig&) const = default;
};

// Reads the entry from the archive, deciphers and parses it. Failures:
// "读取服务器配置文件失败！" when the entry cannot be extracted or deciphered,
// the XML parser's description for a parse error, "GateServer服务器为空" when
// there is no `gate` element. A missing `ip` gives an empty host, a missing
// or non-numeric `port` gives 0.
core::ServiceResult ReadGateConfig(core::ZipFileReader& resources, const std::string& entry,
                                   GateConfig& out);

// The same checks on the deciphered XML text.
core::ServiceResult ParseGateConfig(std::string_view text, GateConfig& out);

// The XML text of a configuration under the root element `root` ("server" or
// "announcement"), as ParseGateConfig reads it. The host is escaped for XML.
std::string GateConfigXml(const char* root, const GateConfig& config);

} // namespace services
