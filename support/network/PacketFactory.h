#pragma once

#include "support/network/Packet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace network {

class PacketCreator;

// The process-wide table from message id to creator. Creators register
// themselves during static initialisation; lookups may come from any thread.
class PacketFactory {
public:
    static PacketFactory* Instance();

    // Adds a creator under its id. False when the creator is null or the id is
    // already taken by another creator. The creator must outlive its
    // registration (RegisterPacketHelper unregisters itself).
    bool Register(const PacketCreator* creator);
    void Unregister(const PacketCreator* creator);

    // A new message for the id, or null when no creator has it.
    std::unique_ptr<Packet> Create(std::uint16_t id) const;
    bool IsRegistered(std::uint16_t id) const;
    // Every registered id, ascending.
    std::vector<std::uint16_t> Ids() const;

private:
    PacketFactory() = default;

    mutable std::mutex m_mutex;
    std::map<std::uint16_t, const PacketCreator*> m_creators;
};

} // namespace network
