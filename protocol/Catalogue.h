#pragma once

#include <cstdint>
#include <vector>

// The catalogue of messages: 26 requests and 27 replies, each registered with
// the network::PacketFactory by a static RegisterPacketHelper in the file of
// its direction.
namespace protocol {

// True when every message class of the catalogue holds its id in the
// PacketFactory. A program that makes messages only through the factory (a
// server, a fuzz target) calls this once at start: the call also keeps the
// linker from dropping the registrations.
bool CatalogueRegistered();

// The ids of the 27 replies, ascending.
const std::vector<std::uint16_t>& ReplyIds();

// Per direction; CatalogueRegistered is all four.
bool LoginRequestsRegistered();
bool LoginRepliesRegistered();
bool MainRequestsRegistered();
bool MainRepliesRegistered();

} // namespace protocol
