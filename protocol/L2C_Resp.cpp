/*
 * Registers the five login-server reply classes from L2C_Resp.h with RegisterPacketHelper during
 * static initialisation. LoginRepliesRegistered reports true only when all five report
 * Registered(); it checks them in declaration order and stops at the first false.
 */
#include "protocol/L2C_Resp.h"

#include "protocol/Catalogue.h"
#include "support/network/PacketCreator.h"

namespace {

const network::RegisterPacketHelper<L2C_Resp_Register::kPacketId, L2C_Resp_Register>
    kL2C_Resp_Register;
const network::RegisterPacketHelper<L2C_Resp_ModifyPassword::kPacketId, L2C_Resp_ModifyPassword>
    kL2C_Resp_ModifyPassword;
const network::RegisterPacketHelper<L2C_Resp_VerifyCode::kPacketId, L2C_Resp_VerifyCode>
    kL2C_Resp_VerifyCode;
const network::RegisterPacketHelper<L2C_Resp_Authenticate::kPacketId, L2C_Resp_Authenticate>
    kL2C_Resp_Authenticate;
const network::RegisterPacketHelper<L2C_Resp_LoginPC::kPacketId, L2C_Resp_LoginPC>
    kL2C_Resp_LoginPC;

} // namespace

namespace protocol {

bool LoginRepliesRegistered() {
    return kL2C_Resp_Register.Registered() && kL2C_Resp_ModifyPassword.Registered() &&
           kL2C_Resp_VerifyCode.Registered() && kL2C_Resp_Authenticate.Registered() &&
           kL2C_Resp_LoginPC.Registered();
}

} // namespace protocol
