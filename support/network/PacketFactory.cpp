/*
 * Keeps the map from id to creator behind one mutex, so registrations made during static
 * initialisation and lookups from any thread see a consistent table.
 */
#include "support/network/PacketFactory.h"

#include "support/network/PacketCreator.h"

namespace network {

PacketFactory* PacketFactory::Instance() {
    // A function-local static is built on first use, so creators that register from static objects
    // in other translation units find it ready.
    static PacketFactory factory;
    return &factory;
}

bool PacketFactory::Register(const PacketCreator* creator) {
    if (creator == nullptr) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    // emplace never replaces an entry: a second creator for a taken id is refused and the first
    // one stays.
    return m_creators.emplace(creator->GetPacketId(), creator).second;
}

void PacketFactory::Unregister(const PacketCreator* creator) {
    if (creator == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_creators.find(creator->GetPacketId());
    // Removing only the matching creator keeps a helper whose registration was refused from taking
    // out the creator that holds the id.
    if (it != m_creators.end() && it->second == creator) {
        m_creators.erase(it);
    }
}

std::unique_ptr<Packet> PacketFactory::Create(std::uint16_t id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_creators.find(id);
    if (it == m_creators.end()) {
        return nullptr;
    }
    return it->second->Create();
}

bool PacketFactory::IsRegistered(std::uint16_t id) const {
    std::lock_guard lock(m_mutex);
    return m_creators.count(id) != 0;
}

std::vector<std::uint16_t> PacketFactory::Ids() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::uint16_t> ids;
    ids.reserve(m_creators.size());
    for (const auto& entry : m_creators) {
        ids.push_back(entry.first);
    }
    return ids;
}

} // namespace network
