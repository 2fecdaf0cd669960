#pragma once

#include "support/network/Packet.h"
#include "support/network/PacketFactory.h"

#include <cstdint>
#include <memory>

namespace network {

// Makes messages of one type for the PacketFactory.
class PacketCreator {
public:
    virtual ~PacketCreator() = default;
    virtual std::uint16_t GetPacketId() const = 0;
    // A new, empty message of this creator's type.
    virtual std::unique_ptr<Packet> Create() const = 0;
};

// The creator of message class T under id Id. One static instance per message
// registers the class at start-up:
//     static const network::RegisterPacketHelper<0x2204, C2M_Req_Author_SaveBook> kSaveBook;
// Registered() tells whether the id was free.
template <std::uint16_t Id, typename T>
class RegisterPacketHelper final : public PacketCreator {
public:
    RegisterPacketHelper() : m_registered(PacketFactory::Instance()->Register(this)) {}
    ~RegisterPacketHelper() override { PacketFactory::Instance()->Unregister(this); }
    RegisterPacketHelper(const RegisterPacketHelper&) = delete;
    RegisterPacketHelper& operator=(const RegisterPacketHelper&) = delete;

    std::uint16_t GetPacketId() const override { return Id; }
    std::unique_ptr<Packet> Create() const override { return std::make_unique<T>(); }
    bool Registered() const { return m_registered; }

private:
    bool m_registered;
};

} // namespace network
