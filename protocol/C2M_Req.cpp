/*
 * Registers each of the 21 main-server request classes declared in C2M_Req.h with a
 * RegisterPacketHelper keyed by the class's kPacketId, and exposes MainRequestsRegistered to
 * confirm the whole set. The helpers are namespace-scope constants in an anonymous namespace. They
 * are therefore constructed during static initialisation, before main runs, and cannot be named
 * outside this file. MainRequestsRegistered is the only outside route to them. CatalogueRegistered
 * in Catalogue.cpp combines this check with the checks for the other three directions.
 */
#include "protocol/C2M_Req.h"

#include "protocol/Catalogue.h"
#include "support/network/PacketCreator.h"

namespace {

// Each helper takes the id and the class it maps to, and is named k plus the class name. A helper
// added here must also be added to MainRequestsRegistered below, or that check will not cover it.
const network::RegisterPacketHelper<C2M_Req_SetUserProperty::kPacketId, C2M_Req_SetUserProperty>
    kC2M_Req_SetUserProperty;
const network::RegisterPacketHelper<C2M_Req_GetCryptoKey::kPacketId, C2M_Req_GetCryptoKey>
    kC2M_Req_GetCryptoKey;
const network::RegisterPacketHelper<C2M_Req_NewCryptoKey::kPacketId, C2M_Req_NewCryptoKey>
    kC2M_Req_NewCryptoKey;
const network::RegisterPacketHelper<C2M_Req_GetBook::kPacketId, C2M_Req_GetBook> kC2M_Req_GetBook;
const network::RegisterPacketHelper<C2M_Req_GetCloudConfig::kPacketId, C2M_Req_GetCloudConfig>
    kC2M_Req_GetCloudConfig;
const network::RegisterPacketHelper<C2M_Req_Author_NewBook::kPacketId, C2M_Req_Author_NewBook>
    kC2M_Req_Author_NewBook;
const network::RegisterPacketHelper<C2M_Req_Author_RemoveBook::kPacketId, C2M_Req_Author_RemoveBook>
    kC2M_Req_Author_RemoveBook;
const network::RegisterPacketHelper<C2M_Req_Author_SaveBook::kPacketId, C2M_Req_Author_SaveBook>
    kC2M_Req_Author_SaveBook;
const network::RegisterPacketHelper<C2M_Req_Author_GetBook::kPacketId, C2M_Req_Author_GetBook>
    kC2M_Req_Author_GetBook;
const network::RegisterPacketHelper<C2M_Req_Author_ReviewCommit::kPacketId,
                                    C2M_Req_Author_ReviewCommit>
    kC2M_Req_Author_ReviewCommit;
const network::RegisterPacketHelper<C2M_Req_Author_ReviewRemove::kPacketId,
                                    C2M_Req_Author_ReviewRemove>
    kC2M_Req_Author_ReviewRemove;
const network::RegisterPacketHelper<C2M_Req_Author_SetBookProperty::kPacketId,
                                    C2M_Req_Author_SetBookProperty>
    kC2M_Req_Author_SetBookProperty;
const network::RegisterPacketHelper<C2M_Req_Author_GetChapterPriceList::kPacketId,
                                    C2M_Req_Author_GetChapterPriceList>
    kC2M_Req_Author_GetChapterPriceList;
const network::RegisterPacketHelper<C2M_Req_Author_SetChapterPrice::kPacketId,
                                    C2M_Req_Author_SetChapterPrice>
    kC2M_Req_Author_SetChapterPrice;
const network::RegisterPacketHelper<C2M_Req_Author_GetAuthorMessages::kPacketId,
                                    C2M_Req_Author_GetAuthorMessages>
    kC2M_Req_Author_GetAuthorMessages;
const network::RegisterPacketHelper<C2M_Req_Author_DeleteAuthorMessages::kPacketId,
                                    C2M_Req_Author_DeleteAuthorMessages>
    kC2M_Req_Author_DeleteAuthorMessages;
const network::RegisterPacketHelper<C2M_Req_Author_ReadAuthorMessages::kPacketId,
                                    C2M_Req_Author_ReadAuthorMessages>
    kC2M_Req_Author_ReadAuthorMessages;
const network::RegisterPacketHelper<C2M_Req_Author_ReadAuthorMessagesCount::kPacketId,
                                    C2M_Req_Author_ReadAuthorMessagesCount>
    kC2M_Req_Author_ReadAuthorMessagesCount;
const network::RegisterPacketHelper<C2M_Req_Author_NewPenName::kPacketId, C2M_Req_Author_NewPenName>
    kC2M_Req_Author_NewPenName;
const network::RegisterPacketHelper<C2M_Req_Author_GetMessages::kPacketId,
                                    C2M_Req_Author_GetMessages>
    kC2M_Req_Author_GetMessages;
// GetBookList_v2 is the only book-list request here; the older list reply in M2C_Resp.h has no
// matching request in this file.
const network::RegisterPacketHelper<C2M_Req_Author_GetBookList_v2::kPacketId,
                                    C2M_Req_Author_GetBookList_v2>
    kC2M_Req_Author_GetBookList_v2;

} // namespace

namespace protocol {

bool MainRequestsRegistered() {
    return kC2M_Req_SetUserProperty.Registered() && kC2M_Req_GetCryptoKey.Registered() &&
           kC2M_Req_NewCryptoKey.Registered() && kC2M_Req_GetBook.Registered() &&
           kC2M_Req_GetCloudConfig.Registered() && kC2M_Req_Author_NewBook.Registered() &&
           kC2M_Req_Author_RemoveBook.Registered() && kC2M_Req_Author_SaveBook.Registered() &&
           kC2M_Req_Author_GetBook.Registered() && kC2M_Req_Author_ReviewCommit.Registered() &&
           kC2M_Req_Author_ReviewRemove.Registered() &&
           kC2M_Req_Author_SetBookProperty.Registered() &&
           kC2M_Req_Author_GetChapterPriceList.Registered() &&
           kC2M_Req_Author_SetChapterPrice.Registered() &&
           kC2M_Req_Author_GetAuthorMessages.Registered() &&
           kC2M_Req_Author_DeleteAuthorMessages.Registered() &&
           kC2M_Req_Author_ReadAuthorMessages.Registered() &&
           kC2M_Req_Author_ReadAuthorMessagesCount.Registered() &&
           kC2M_Req_Author_NewPenName.Registered() && kC2M_Req_Author_GetMessages.Registered() &&
           kC2M_Req_Author_GetBookList_v2.Registered();
}

} // namespace protocol
