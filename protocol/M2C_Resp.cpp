/*
 * Registers all 22 main-server reply classes declared in M2C_Resp.h through namespace-scope
 * RegisterPacketHelper objects built during static initialisation, and MainRepliesRegistered
 * confirms the whole set. The helpers are listed in a different order from the header and from
 * ReplyIds in Catalogue.cpp. In the && chain, order only decides which helper is asked first. Each
 * reply needs a helper here, an entry in MainRepliesRegistered and an id in ReplyIds for the three
 * to stay in step.
 */
#include "protocol/M2C_Resp.h"

#include "protocol/Catalogue.h"
#include "support/network/PacketCreator.h"

namespace {

// The first seven are the EmptyReply classes, whose replies hold only a code.
const network::RegisterPacketHelper<M2C_Resp_SetUserProperty::kPacketId, M2C_Resp_SetUserProperty>
    kM2C_Resp_SetUserProperty;
const network::RegisterPacketHelper<M2C_Resp_Author_RemoveBook::kPacketId,
                                    M2C_Resp_Author_RemoveBook>
    kM2C_Resp_Author_RemoveBook;
const network::RegisterPacketHelper<M2C_Resp_Author_SetBookProperty::kPacketId,
                                    M2C_Resp_Author_SetBookProperty>
    kM2C_Resp_Author_SetBookProperty;
const network::RegisterPacketHelper<M2C_Resp_Author_SetChapterPrice::kPacketId,
                                    M2C_Resp_Author_SetChapterPrice>
    kM2C_Resp_Author_SetChapterPrice;
const network::RegisterPacketHelper<M2C_Resp_Author_DeleteAuthorMessages::kPacketId,
                                    M2C_Resp_Author_DeleteAuthorMessages>
    kM2C_Resp_Author_DeleteAuthorMessages;
const network::RegisterPacketHelper<M2C_Resp_Author_ReadAuthorMessages::kPacketId,
                                    M2C_Resp_Author_ReadAuthorMessages>
    kM2C_Resp_Author_ReadAuthorMessages;
const network::RegisterPacketHelper<M2C_Resp_Author_NewPenName::kPacketId,
                                    M2C_Resp_Author_NewPenName>
    kM2C_Resp_Author_NewPenName;
// The remaining helpers cover replies that carry a body after the code: keys, book content,
// config, books, reviews, lists and the message count.
const network::RegisterPacketHelper<M2C_Resp_GetCryptoKey::kPacketId, M2C_Resp_GetCryptoKey>
    kM2C_Resp_GetCryptoKey;
const network::RegisterPacketHelper<M2C_Resp_NewCryptoKey::kPacketId, M2C_Resp_NewCryptoKey>
    kM2C_Resp_NewCryptoKey;
const network::RegisterPacketHelper<M2C_Resp_GetBook::kPacketId, M2C_Resp_GetBook>
    kM2C_Resp_GetBook;
const network::RegisterPacketHelper<M2C_Resp_Author_GetBook::kPacketId, M2C_Resp_Author_GetBook>
    kM2C_Resp_Author_GetBook;
const network::RegisterPacketHelper<M2C_Resp_GetCloudConfig::kPacketId, M2C_Resp_GetCloudConfig>
    kM2C_Resp_GetCloudConfig;
const network::RegisterPacketHelper<M2C_Resp_Author_NewBook::kPacketId, M2C_Resp_Author_NewBook>
    kM2C_Resp_Author_NewBook;
const network::RegisterPacketHelper<M2C_Resp_Author_SaveBook::kPacketId, M2C_Resp_Author_SaveBook>
    kM2C_Resp_Author_SaveBook;
const network::RegisterPacketHelper<M2C_Resp_Author_ReviewCommit::kPacketId,
                                    M2C_Resp_Author_ReviewCommit>
    kM2C_Resp_Author_ReviewCommit;
const network::RegisterPacketHelper<M2C_Resp_Author_ReviewRemove::kPacketId,
                                    M2C_Resp_Author_ReviewRemove>
    kM2C_Resp_Author_ReviewRemove;
// No request in C2M_Req.h asks for GetBookList, yet it is registered, so a reply with id 0x2215
// can still be turned into an object.
const network::RegisterPacketHelper<M2C_Resp_Author_GetBookList::kPacketId,
                                    M2C_Resp_Author_GetBookList>
    kM2C_Resp_Author_GetBookList;
const network::RegisterPacketHelper<M2C_Resp_Author_GetBookList_v2::kPacketId,
                                    M2C_Resp_Author_GetBookList_v2>
    kM2C_Resp_Author_GetBookList_v2;
const network::RegisterPacketHelper<M2C_Resp_Author_GetChapterPriceList::kPacketId,
                                    M2C_Resp_Author_GetChapterPriceList>
    kM2C_Resp_Author_GetChapterPriceList;
const network::RegisterPacketHelper<M2C_Resp_Author_GetAuthorMessages::kPacketId,
                                    M2C_Resp_Author_GetAuthorMessages>
    kM2C_Resp_Author_GetAuthorMessages;
const network::RegisterPacketHelper<M2C_Resp_Author_GetMessages::kPacketId,
                                    M2C_Resp_Author_GetMessages>
    kM2C_Resp_Author_GetMessages;
const network::RegisterPacketHelper<M2C_Resp_Author_ReadAuthorMessagesCount::kPacketId,
                                    M2C_Resp_Author_ReadAuthorMessagesCount>
    kM2C_Resp_Author_ReadAuthorMessagesCount;

} // namespace

namespace protocol {

// Returns true only when all 22 helpers report Registered(); && stops at the first false. Like
// MainRequestsRegistered, it names each helper from an externally visible function, which gives
// the linker a reference into this file.
bool MainRepliesRegistered() {
    return kM2C_Resp_SetUserProperty.Registered() && kM2C_Resp_Author_RemoveBook.Registered() &&
           kM2C_Resp_Author_SetBookProperty.Registered() &&
           kM2C_Resp_Author_SetChapterPrice.Registered() &&
           kM2C_Resp_Author_DeleteAuthorMessages.Registered() &&
           kM2C_Resp_Author_ReadAuthorMessages.Registered() &&
           kM2C_Resp_Author_NewPenName.Registered() && kM2C_Resp_GetCryptoKey.Registered() &&
           kM2C_Resp_NewCryptoKey.Registered() && kM2C_Resp_GetBook.Registered() &&
           kM2C_Resp_Author_GetBook.Registered() && kM2C_Resp_GetCloudConfig.Registered() &&
           kM2C_Resp_Author_NewBook.Registered() && kM2C_Resp_Author_SaveBook.Registered() &&
           kM2C_Resp_Author_ReviewCommit.Registered() &&
           kM2C_Resp_Author_ReviewRemove.Registered() &&
           kM2C_Resp_Author_GetBookList.Registered() &&
           kM2C_Resp_Author_GetBookList_v2.Registered() &&
           kM2C_Resp_Author_GetChapterPriceList.Registered() &&
           kM2C_Resp_Author_GetAuthorMessages.Registered() &&
           kM2C_Resp_Author_GetMessages.Registered() &&
           kM2C_Resp_Author_ReadAuthorMessagesCount.Registered();
}

} // namespace protocol
