#pragma once

#include "support/core/ServiceResult.h"

#include <filesystem>
#include <string>

namespace services {

// The remembered session, kept in "user.info" in the data folder: the last
// account, its token, and whether to log in automatically. Every setter
// stores the value and rewrites the whole file at once, so the file always
// holds the last state; when that write fails the value stays in memory and
// the setter returns the failure text. The file holds a token and is
// readable by its owner only.
//
// Used from the user-interface thread only.
class UserStore {
public:
    // Keeps `path`, resets every member, then reads the file. A document
    // without the "user" element leaves the members reset and succeeds;
    // absent attributes read as false, empty or 0.
    core::ServiceResult Load(const std::filesystem::path& path);

    // Writes every member to the kept path.
    core::ServiceResult Save() const;

    const std::filesystem::path& GetPath() const { return m_path; }

    bool GetAutoLogin() const { return m_autoLogin; }
    bool GetSaveAccount() const { return m_saveAccount; }
    const std::string& GetAccount() const { return m_account; }
    const std::string& GetToken() const { return m_token; }
    int GetLoginAccountType() const { return m_loginAccountType; }
    const std::string& GetLoginAccount() const { return m_loginAccount; }
    const std::string& GetNickname() const { return m_nickname; }
    const std::string& GetCover() const { return m_cover; }
    int GetGender() const { return m_gender; }
    const std::string& GetState() const { return m_state; }

    core::ServiceResult SetAutoLogin(bool value);
    core::ServiceResult SetSaveAccount(bool value);
    core::ServiceResult SetAccount(std::string value);
    core::ServiceResult SetToken(std::string value);
    core::ServiceResult SetLoginAccountType(int value);
    core::ServiceResult SetLoginAccount(std::string value);
    core::ServiceResult SetNickname(std::string value);
    core::ServiceResult SetCover(std::string value);
    core::ServiceResult SetGender(int value);
    core::ServiceResult SetState(std::string value);

    // What a login or registration leaves in the store.
    struct StoredSession {
        std::string account;
        std::string token;
        int loginAccountType = -1;
        std::string loginAccount;
        std::string nickname;
        std::string cover;
        int gender = 0;
        std::string state;
    };
    // Stores the session's members and writes the file once.
    core::ServiceResult SetSession(const StoredSession& session);
    // The logged-out state: auto-login off, save-account on, account, token,
    // nickname, cover and state empty and gender 2; the login account and
    // its type stay when the author asked to remember them ("记住帐号(&S)"),
    // else they become empty and -1. The file is written once.
    core::ServiceResult ResetSession();

private:
    void Reset();

    std::filesystem::path m_path;
    bool m_autoLogin = false;
    bool m_saveAccount = false;
    std::string m_account;
    std::string m_token;
    int m_loginAccountType = 0;
    std::string m_loginAccount;
    std::string m_nickname;
    std::string m_cover;
    int m_gender = 0;
    std::string m_state;
};

} // namespace services
