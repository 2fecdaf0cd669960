#pragma once

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <sys/types.h>

namespace services {

// The small state files of the data folder: one XML document, enciphered
// whole with the local cipher.

enum class StateFileStatus {
    Ok,
    Unreadable,     // missing, or cannot be read
    Undecipherable, // not a multiple of 8 bytes, or not enciphered with the local key
    BadXml,         // deciphered, but the XML parser refused it
};

// Reads, deciphers and parses a state file into `document`. For BadXml,
// `parserText` receives the parser's description of the problem.
StateFileStatus ReadStateFile(const std::filesystem::path& path, pugi::xml_document& document,
                              std::string& parserText);

// A new document holding the declaration (version "1.0", encoding "UTF-8",
// standalone "no") and one element with the given name, to which the caller
// adds the attributes.
pugi::xml_node NewStateDocument(pugi::xml_document& document, const char* element);

// The document's text as the state files hold it (tab indentation).
std::string StateFileText(const pugi::xml_document& document);

enum class StateWriteStatus { Ok, CipherFailed, WriteFailed };

// Enciphers the document's text and replaces the file with it atomically.
// New files get `mode`; 0600 for files that hold a token or an account.
StateWriteStatus WriteStateFile(const std::filesystem::path& path,
                                const pugi::xml_document& document, mode_t mode);

} // namespace services
