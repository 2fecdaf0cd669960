#pragma once

#include "platform/AccountService.h"
#include "platform/BookService.h"
#include "platform/CloudConfigService.h"
#include "platform/KeyService.h"
#include "platform/MessageService.h"
#include "platform/SigningApplications.h"
#include "support/network/Packet.h"

#include <memory>
#include <string>

namespace platform {

// The main server's requests: books, review, properties, prices, keys, cloud
// configurations, author messages and user properties. Every request first
// passes the session check of its header H (a live token of the account and
// the signature of the device the session was made for); one that fails is
// answered with code 100 and nothing else is done. The request is then
// handed to its service with the session's account, so an author only ever
// reaches their own books, keys and messages.
class MainServer {
public:
    struct Services {
        AccountService& accounts;
        BookService& books;
        MessageService& messages;
        KeyService& keys;
        CloudConfigService& configs;
        // Reads signing applications out of saved books; none: not read.
        SigningApplications* signing = nullptr;
    };

    explicit MainServer(Services services) : m_services(services) {}

    // The reply to one request, or null for a message this server does not
    // serve (the connection is then closed without a reply).
    std::unique_ptr<network::Packet> Handle(network::Packet& request);

private:
    // The account and token of a request whose header passed the check.
    struct Session {
        std::string account;
        std::string token;
    };

    template <typename Request, typename Reply, typename Answer>
    std::unique_ptr<network::Packet> Checked(network::Packet& packet, Answer answer);

    Services m_services;
};

} // namespace platform
