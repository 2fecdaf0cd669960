// Writes a starting corpus for the fuzz targets: one frame per message of the
// catalogue (fields at their defaults, plus one filled book list and message
// list) into OUT/frame, and the same replies as reply-target inputs into
// OUT/reply. Usage: protocol_fuzz_seeds OUT
#include "protocol/Catalogue.h"
#include "protocol/M2C_Resp.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/PacketFactory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// True only if the stream is still good after the write, so an unwritable folder or a short write
// fails the run.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    // Without a registered catalogue the factory has no messages to seed, so that case ends like a
    // bad command line, with exit code 2.
    if (argc != 2 || !protocol::CatalogueRegistered()) {
        std::fprintf(stderr, "usage: protocol_fuzz_seeds OUT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "frame");
    std::filesystem::create_directories(out / "reply");

    std::vector<std::unique_ptr<network::Packet>> messages;
    // One default-constructed message for each id the factory knows.
    for (const std::uint16_t id : network::PacketFactory::Instance()->Ids()) {
        messages.push_back(network::PacketFactory::Instance()->Create(id));
    }
    // Two extra messages with filled lists, so the corpus also holds frames whose repeated fields
    // are not empty.
    auto books = std::make_unique<M2C_Resp_Author_GetBookList_v2>();
    books->code = 20146;
    books->books.resize(2);
    books->books[0].name = "书";
    messages.push_back(std::move(books));
    auto mail = std::make_unique<M2C_Resp_Author_GetMessages>();
    mail->code = 20141;
    mail->messages.resize(2);
    mail->messages[1].content = R"({"title":"t","content":"c"})";
    messages.push_back(std::move(mail));

    const std::vector<std::uint16_t>& replyIds = protocol::ReplyIds();
    int count = 0;
    for (auto& message : messages) {
        std::vector<std::uint8_t> frame;
        // Any message that fails to pack ends the run with exit code 1, as a failed write does.
        if (network::EncodeFrame(*message, frame) != network::kOk) {
            return 1;
        }
        // Files are numbered in message order, so a reply's reply-target input has the same name
        // as its frame.
        const std::string name = std::to_string(count++) + ".bin";
        if (!WriteFile(out / "frame" / name, frame)) {
            return 1;
        }
        // A reply's input is its index in ReplyIds as one byte, then the frame without its header.
        // That is the form FuzzReply reads, where data[0] % ids.size() picks the same reply back.
        for (std::size_t i = 0; i < replyIds.size(); ++i) {
            if (replyIds[i] == message->GetPacketId()) {
                std::vector<std::uint8_t> input{static_cast<std::uint8_t>(i)};
                input.insert(input.end(), frame.begin() + network::kFrameHeaderSize, frame.end());
                if (!WriteFile(out / "reply" / name, input)) {
                    return 1;
                }
            }
        }
    }
    return 0;
}
