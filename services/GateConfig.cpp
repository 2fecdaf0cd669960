/*
 * Reads the gate addresses the program starts from. An archive entry is extracted, deciphered with
 * the local cipher and parsed as XML, and the `gate` element and the optional `gate_backup`
 * element become a GateConfig. GateConfigXml writes the same shape back out under a chosen root.
 */
#include "services/GateConfig.h"

#include "book/LocalCipher.h"
#include "services/ConfigXml.h"
#include "support/core/Buffer.h"
#include "support/core/PugiMemoryPool.h"
#include "support/core/ZipFileReader.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

namespace services {

namespace {

// Evaluated during static initialisation, before any function in this file can run.
const bool kGateConfigPool = core::InstallPugiMemoryPool();

constexpr char kUnreadableText[] = "读取服务器配置文件失败！";
constexpr char kNoGateText[] = "GateServer服务器为空";

// A whole decimal number, else 0.
int PortOf(const pugi::xml_node& node) {
    // from_chars stops at the first non-digit, so the end-pointer check rejects trailing text:
    // "8080" gives 8080, while "80a", "+80", "" and a value beyond int range give 0.
    const std::string_view text = node.attribute("port").as_string();
    int port = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), port);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return 0;
    }
    return port;
}

network::GateAddress AddressOf(const pugi::xml_node& node) {
    return {node.attribute("ip").as_string(), PortOf(node)};
}

} // namespace

core::ServiceResult ParseGateConfig(std::string_view text, GateConfig& out) {
    pugi::xml_document document;
    // load_buffer takes the text with its length, so the view need not be null-terminated.
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        return core::ServiceResult::Failure(parsed.description());
    }
    const pugi::xml_node gate = FindConfigElement(document, "gate");
    if (!gate) {
        return core::ServiceResult::Failure(kNoGateText);
    }
    // Built in a local and moved into `out` only once the gate is found, so every failure leaves
    // `out` as it was.
    GateConfig config;
    config.gate = AddressOf(gate);
    // A missing backup leaves `backup` empty rather than failing.
    if (const pugi::xml_node backup = FindConfigElement(document, "gate_backup")) {
        config.backup = AddressOf(backup);
    }
    out = std::move(config);
    return core::ServiceResult::Success();
}

core::ServiceResult ReadGateConfig(core::ZipFileReader& resources, const std::string& entry,
                                   GateConfig& out) {
    core::Buffer bytes;
    // Extraction and deciphering failures share one text; only parse failures and a missing gate
    // are told apart.
    if (!resources.ExtractFile(entry, bytes) || !book::DecryptLocalData(bytes)) {
        return core::ServiceResult::Failure(kUnreadableText);
    }
    return ParseGateConfig(book::PlainText(bytes), out);
}

std::string GateConfigXml(const char* root, const GateConfig& config) {
    pugi::xml_document document;
    // The declaration names UTF-8, the encoding the document is saved in below.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node top = document.append_child(root);
    auto add = [&top](const char* name, const network::GateAddress& address) {
        pugi::xml_node node = top.append_child(name);
        node.append_attribute("ip") = address.host.c_str();
        node.append_attribute("port") = address.port;
    };
    add("gate", config.gate);
    if (config.backup) {
        add("gate_backup", *config.backup);
    }
    std::ostringstream text;
    // Tab indentation; pugixml escapes attribute values on save, so a host containing & or quotes
    // still gives well-formed XML.
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

} // namespace services
