/*
 * Registers the five login-server request types with the packet creator through namespace-scope
 * helper objects, which are built during static initialisation. LoginRequestsRegistered is true
 * only when every one of these helpers reports that it is registered.
 */
#include "protocol/C2L_Req.h"

#include "protocol/Catalogue.h"
#include "support/network/PacketCreator.h"

namespace {

// Each helper binds a request's kPacketId to its class.
const network::RegisterPacketHelper<C2L_Req_ModifyPassword::kPacketId, C2L_Req_ModifyPassword>
    kC2L_Req_ModifyPassword;
const network::RegisterPacketHelper<C2L_Req_VerifyCode::kPacketId, C2L_Req_VerifyCode>
    kC2L_Req_VerifyCode;
const network::RegisterPacketHelper<C2L_Req_Authenticate::kPacketId, C2L_Req_Authenticate>
    kC2L_Req_Authenticate;
const network::RegisterPacketHelper<C2L_Req_LoginPC::kPacketId, C2L_Req_LoginPC> kC2L_Req_LoginPC;
const network::RegisterPacketHelper<C2L_Req_RegisterPC::kPacketId, C2L_Req_RegisterPC>
    kC2L_Req_RegisterPC;

} // namespace

namespace protocol {

bool LoginRequestsRegistered() {
    return kC2L_Req_ModifyPassword.Registered() && kC2L_Req_VerifyCode.Registered() &&
           kC2L_Req_Authenticate.Registered() && kC2L_Req_LoginPC.Registered() &&
           kC2L_Req_RegisterPC.Registered();
}

} // namespace protocol
