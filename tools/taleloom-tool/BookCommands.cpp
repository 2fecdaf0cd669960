/*
 * Implements three file commands of taleloom-tool. normalize parses a book and prints it back as
 * XML, decrypt deciphers a local save file to standard output, and encrypt enciphers a file into
 * another. Each command reads its whole input through Read. Wrong arguments return 2 through
 * Usage, a later failure returns 1 through Fail, and success returns 0.
 */
#include "tools/taleloom-tool/BookCommands.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace tool {

namespace {

int Fail(const std::string& message) {
    std::cerr << "taleloom-tool: " << message << '\n';
    return 1;
}

int Usage(const char* usage) {
    std::cerr << "usage: taleloom-tool " << usage << '\n';
    return 2;
}

bool Read(const std::string& path, core::Buffer& buffer, std::string& error) {
    if (!book::ReadWholeFile(path, buffer)) {
        // errno still holds the failed read's reason here, since nothing has run since the failed
        // call.
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int Normalize(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage("normalize FILE");
    }
    core::Buffer bytes;
    std::string error;
    if (!Read(args[0], bytes, error)) {
        return Fail(error);
    }
    std::string reason;
    // BookFromXml fills reason when it returns no book.
    const auto book = book::BookFromXml(bytes.View(), &reason);
    if (!book) {
        return Fail(args[0] + " is not a book: " + reason);
    }
    // The output is the parsed book as BookToXml writes it, not the input bytes.
    const std::string text = book::BookToXml(book.get());
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Checking the flush catches write failures such as a closed pipe, which would otherwise pass
    // silently.
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Decrypt(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage("decrypt FILE");
    }
    core::Buffer bytes;
    std::string error;
    if (!Read(args[0], bytes, error)) {
        return Fail(error);
    }
    // The cipher's 8-byte blocks mean a save file must be a whole number of them: 24 bytes pass,
    // while 0 or 20 bytes are rejected before deciphering.
    if (bytes.Empty() || bytes.Length() % 8 != 0) {
        return Fail(args[0] + " is not a local save file: its length " +
                    std::to_string(bytes.Length()) + " is not a non-zero multiple of 8");
    }
    if (!book::DecryptLocalData(bytes)) {
        return Fail("cannot decipher " + args[0] + " (the Blowfish cipher is unavailable)");
    }
    const std::string_view text = book::PlainText(bytes);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Encrypt(const std::vector<std::string>& args) {
    // Exactly three arguments, with -o only in the second place: "encrypt in.xml -o out.sav".
    if (args.size() != 3 || args[1] != "-o") {
        return Usage("encrypt FILE -o OUT");
    }
    core::Buffer bytes;
    std::string error;
    if (!Read(args[0], bytes, error)) {
        return Fail(error);
    }
    if (!book::EncryptLocalData(bytes)) {
        return Fail("cannot encipher " + args[0] + " (the Blowfish cipher is unavailable)");
    }
    if (!book::WriteWholeFile(args[2], bytes.Data(), bytes.Length())) {
        return Fail("cannot write " + args[2] + ": " + std::strerror(errno));
    }
    return 0;
}

} // namespace tool
