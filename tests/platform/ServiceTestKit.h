/*
 * Gives each platform test a fresh database in its own temp folder and builds every platform
 * service over that one storage, with no listeners attached. The services are constructed with the
 * fixture, before SetUp opens the storage. The RSA key pair from Keys() is shared by the account
 * service and by Cipher, so enciphered passwords always match the key the service decrypts with.
 * Register and Header produce the session header the services check, built from account, token,
 * device and imei.
 */
#pragma once

#include "platform/AccountService.h"
#include "platform/BookService.h"
#include "platform/CloudConfigService.h"
#include "platform/FileStore.h"
#include "platform/KeyService.h"
#include "platform/MessageService.h"
#include "platform/PlatformStorage.h"
#include "platform/RsaKeyPair.h"
#include "platform/WeixinService.h"
#include "support/core/Md5.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace platform_test {

// The platform's services over a real database in a temp folder, without
// listeners. The RSA key pair is made once per test program.
class ServiceTest : public ::testing::Test {
protected:
    // The function-local statics make the temp folder, the key pair and the load-or-create call
    // happen once, on the first call; later calls only re-check the stored result. The error text
    // is dropped, so a failure shows only as a failed expectation.
    static const platform::RsaKeyPair& Keys() {
        static testkit::TempDir dir;
        static platform::RsaKeyPair keys;
        static const bool made = [] {
            std::string error;
            return keys.LoadOrCreate(dir.Path(), error);
        }();
        EXPECT_TRUE(made);
        return keys;
    }

    void SetUp() override {
        std::string error;
        // The storage lives under "data" inside this test's own temp folder, so no two tests share
        // rows.
        ASSERT_TRUE(m_storage.Open(m_dir / "data", error)) << error;
    }

    // The password field as the editor fills it.
    static std::string Cipher(const std::string& password) {
        // The password is hashed to MD5 hex first and then enciphered with the public PEM; if
        // encryption gives nothing, an empty string is returned and sent as the password.
        return platform::RsaKeyPair::EncryptWithPublicPem(Keys().PublicPem(),
                                                          core::Md5Hex(password))
            .value_or("");
    }

    // Registers a phone account through a verify code and returns its session.
    platform::RequestHeader Register(const std::string& account, const std::string& password,
                                     const std::string& device = "dev",
                                     const std::string& imei = "imei") {
        // The steps run in order: request a code, read the pending code for purpose 0 (0 when
        // none), then register. The checks are non-fatal, so a failed step still returns a header,
        // carrying whatever token the reply holds.
        const auto sent =
            m_accounts.RequestVerifyCode(platform::AccountService::kRegistration, account);
        EXPECT_EQ(sent.code, 10108);
        platform::AccountService::RegisterRequest request;
        request.deviceCode = device;
        request.imei = imei;
        request.account = account;
        request.password = Cipher(password);
        request.nickname = "作者";
        request.verifyCode = m_accounts.PendingVerifyCode(account, 0).value_or(0);
        const auto reply = m_accounts.Register(request);
        EXPECT_EQ(reply.code, 10100);
        return Header(account, reply.token, device, imei);
    }

    // The signature is the MD5 hex of the four parts joined by "-"; for account "a", token "t" and
    // the defaults it is Md5Hex("a-t-dev-imei"). Device and imei must match those used when the
    // session was made.
    static platform::RequestHeader Header(const std::string& account, const std::string& token,
                                          const std::string& device = "dev",
                                          const std::string& imei = "imei") {
        return {account, core::Md5Hex(account + "-" + token + "-" + device + "-" + imei), token};
    }

    testkit::TempDir m_dir;
    platform::PlatformStorage m_storage;
    platform::AccountService m_accounts{m_storage, Keys()};
    platform::BookService m_books{m_storage};
    platform::MessageService m_messages{m_storage};
    platform::KeyService m_keys{m_storage};
    platform::CloudConfigService m_configs{m_storage};
    platform::FileStore m_files{m_storage};
    // m_weixin takes m_accounts, so it must stay declared after it.
    platform::WeixinService m_weixin{m_storage, m_accounts};
};

} // namespace platform_test
