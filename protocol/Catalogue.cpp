/*
 * Combines the four per-direction registration checks into CatalogueRegistered and builds the
 * sorted table of all reply ids. ReplyIds reads only each reply class's kPacketId and does not
 * touch the factory.
 */
#include "protocol/Catalogue.h"

#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"

#include <algorithm>

namespace protocol {

// Checks login requests, login replies, main requests and main replies in that order, stopping at
// the first false.
bool CatalogueRegistered() {
    return LoginRequestsRegistered() && LoginRepliesRegistered() && MainRequestsRegistered() &&
           MainRepliesRegistered();
}

const std::vector<std::uint16_t>& ReplyIds() {
    // Built once, on the first call, by the lambda. C++ initialises a function-local static
    // exactly once even with concurrent callers, and every call returns the same vector.
    static const std::vector<std::uint16_t> ids = [] {
        std::vector<std::uint16_t> all = {
            L2C_Resp_Register::kPacketId,
            L2C_Resp_ModifyPassword::kPacketId,
            L2C_Resp_VerifyCode::kPacketId,
            L2C_Resp_Authenticate::kPacketId,
            L2C_Resp_LoginPC::kPacketId,
            M2C_Resp_SetUserProperty::kPacketId,
            M2C_Resp_GetCryptoKey::kPacketId,
            M2C_Resp_NewCryptoKey::kPacketId,
            M2C_Resp_GetBook::kPacketId,
            M2C_Resp_GetCloudConfig::kPacketId,
            M2C_Resp_Author_NewBook::kPacketId,
            M2C_Resp_Author_RemoveBook::kPacketId,
            M2C_Resp_Author_SaveBook::kPacketId,
            M2C_Resp_Author_GetBook::kPacketId,
            M2C_Resp_Author_ReviewCommit::kPacketId,
            M2C_Resp_Author_ReviewRemove::kPacketId,
            M2C_Resp_Author_SetBookProperty::kPacketId,
            M2C_Resp_Author_GetBookList::kPacketId,
            M2C_Resp_Author_GetChapterPriceList::kPacketId,
            M2C_Resp_Author_SetChapterPrice::kPacketId,
            M2C_Resp_Author_GetAuthorMessages::kPacketId,
            M2C_Resp_Author_DeleteAuthorMessages::kPacketId,
            M2C_Resp_Author_ReadAuthorMessages::kPacketId,
            M2C_Resp_Author_ReadAuthorMessagesCount::kPacketId,
            M2C_Resp_Author_NewPenName::kPacketId,
            M2C_Resp_Author_GetMessages::kPacketId,
            M2C_Resp_Author_GetBookList_v2::kPacketId,
        };
        // Sorting makes the table ascending however the list above is ordered, so
        // std::binary_search works on it; duplicate ids would not be removed.
        std::sort(all.begin(), all.end());
        return all;
    }();
    return ids;
}

} // namespace protocol
