#include "services/StateFile.h"

#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "support/core/Buffer.h"

#include <sstream>

namespace services {

namespace {

// The length of the UTF-8 sequence at `i` when it is one the reader accepts
// (a lead byte with its continuation bytes), else 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Whether deciphered bytes are what the local cipher makes of a UTF-8 text:
// the text, then at most seven zero bytes of padding. Bytes enciphered under
// another key (or not at all) decipher to noise, which fails this almost
// surely: noise has zero bytes in the middle, invalid UTF-8 or control
// characters.
bool IsLocalPlainText(const core::Buffer& deciphered) {
    const std::string_view text = book::PlainText(deciphered);
    const std::size_t padding = deciphered.Length() - text.size();
    if (padding >= 8) {
        return false;
    }
    for (std::size_t i = text.size(); i < deciphered.Length(); ++i) {
        if (deciphered.Data()[i] != 0) {
            return false;
        }
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// The text with every byte the reader would refuse replaced by U+FFFD. Values
// come from outside (a server's nickname cut in the middle of a character, a
// damaged reply): written as they are, they would make the whole file
// unreadable at the next start, and with it the remembered account.
std::string ReadableText(std::string text) {
    std::string repaired;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = SequenceLength(text, i);
        // pugixml writes control characters as references; only a raw one
        // that slipped through is taken out.
        if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            if (repaired.empty()) {
                repaired.assign(text, 0, i);
            }
            repaired += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (!repaired.empty()) {
            repaired.append(text, i, length);
        }
        i += length;
    }
    return repaired.empty() ? text : repaired;
}

} // namespace

StateFileStatus ReadStateFile(const std::filesystem::path& path, pugi::xml_document& document,
                              std::string& parserText) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        return StateFileStatus::Unreadable;
    }
    if (!book::DecryptLocalData(bytes) || !IsLocalPlainText(bytes)) {
        return StateFileStatus::Undecipherable;
    }
    const std::string_view text = book::PlainText(bytes);
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        parserText = result.description();
        return StateFileStatus::BadXml;
    }
    return StateFileStatus::Ok;
}

pugi::xml_node NewStateDocument(pugi::xml_document& document, const char* element) {
    document.reset();
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    declaration.append_attribute("standalone") = "no";
    return document.append_child(element);
}

std::string StateFileText(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

StateWriteStatus WriteStateFile(const std::filesystem::path& path,
                                const pugi::xml_document& document, mode_t mode) {
    const std::string text = ReadableText(StateFileText(document));
    core::Buffer bytes(text.data(), text.size());
    if (!book::EncryptLocalData(bytes)) {
        return StateWriteStatus::CipherFailed;
    }
    return book::WriteWholeFile(path, bytes.Data(), bytes.Length(), mode)
               ? StateWriteStatus::Ok
               : StateWriteStatus::WriteFailed;
}

} // namespace services
