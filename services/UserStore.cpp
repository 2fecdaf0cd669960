/*
 * Holds the remembered login session in memory and mirrors it to one enciphered XML file. Load
 * picks the path and fills the members. Each setter, SetSession and ResetSession changes members
 * and then calls Save, which rebuilds the whole document from the members and writes it with mode
 * 0600. The status codes from the state-file helpers become user-facing failure texts here.
 */
#include "services/UserStore.h"

#include "services/StateFile.h"

namespace services {

void UserStore::Reset() {
    m_autoLogin = false;
    m_saveAccount = false;
    m_account.clear();
    m_token.clear();
    m_loginAccountType = 0;
    m_loginAccount.clear();
    m_nickname.clear();
    m_cover.clear();
    m_gender = 0;
    m_state.clear();
}

core::ServiceResult UserStore::Load(const std::filesystem::path& path) {
    // The path is kept and the members reset before reading. After any failure the object holds
    // defaults, and a later Save still writes to this path, replacing the unreadable file.
    m_path = path;
    Reset();
    pugi::xml_document document;
    std::string parserText;
    switch (ReadStateFile(path, document, parserText)) {
    case StateFileStatus::Ok:
        break;
    case StateFileStatus::Unreadable:
        return core::ServiceResult::Failure("加载用户配置文件失败");
    case StateFileStatus::Undecipherable:
        return core::ServiceResult::Failure("解析用户配置文件失败");
    case StateFileStatus::BadXml:
        // The parser's own description becomes the failure text for a malformed document.
        return core::ServiceResult::Failure(parserText);
    }
    const pugi::xml_node user = document.child("user");
    // A readable file without the user element is not treated as an error.
    if (!user) {
        return core::ServiceResult::Success();
    }
    m_autoLogin = user.attribute("autologin").as_bool();
    m_saveAccount = user.attribute("saveaccount").as_bool();
    m_account = user.attribute("account").as_string();
    m_token = user.attribute("token").as_string();
    // as_int gives 0 for an absent attribute, so a file without loginaccounttype loads as 0, not
    // -1.
    m_loginAccountType = user.attribute("loginaccounttype").as_int();
    m_loginAccount = user.attribute("loginaccount").as_string();
    m_nickname = user.attribute("nickname").as_string();
    m_cover = user.attribute("cover").as_string();
    m_gender = user.attribute("gender").as_int();
    m_state = user.attribute("state").as_string();
    return core::ServiceResult::Success();
}

core::ServiceResult UserStore::Save() const {
    if (m_path.empty()) {
        // An empty path means Load was never called, so nothing is written.
        return core::ServiceResult::Failure("没有设置保存路径 Path=" + m_path.string());
    }
    pugi::xml_document document;
    pugi::xml_node user = NewStateDocument(document, "user");
    user.append_attribute("autologin") = m_autoLogin;
    user.append_attribute("saveaccount") = m_saveAccount;
    user.append_attribute("account") = m_account.c_str();
    user.append_attribute("token") = m_token.c_str();
    // An author who does not want the account remembered leaves no trace of
    // the login name, whatever the session holds.
    if (m_saveAccount) {
        user.append_attribute("loginaccounttype") = m_loginAccountType;
        user.append_attribute("loginaccount") = m_loginAccount.c_str();
    } else {
        // Only the file is blanked. The members keep the login account, so turning save-account on
        // again writes it back without a new login.
        user.append_attribute("loginaccounttype") = -1;
        user.append_attribute("loginaccount") = "";
    }
    user.append_attribute("nickname") = m_nickname.c_str();
    user.append_attribute("cover") = m_cover.c_str();
    user.append_attribute("gender") = m_gender;
    user.append_attribute("state") = m_state.c_str();
    // A cipher failure and a write failure give different texts, and only the write failure names
    // the path.
    switch (WriteStateFile(m_path, document, 0600)) {
    case StateWriteStatus::Ok:
        return core::ServiceResult::Success();
    case StateWriteStatus::CipherFailed:
        return core::ServiceResult::Failure("生成用户信息失败！");
    case StateWriteStatus::WriteFailed:
        break;
    }
    return core::ServiceResult::Failure("保存配置文件失败，请确认路径具有可写权限 Path=" +
                                        m_path.string());
}

core::ServiceResult UserStore::SetAutoLogin(bool value) {
    m_autoLogin = value;
    return Save();
}

core::ServiceResult UserStore::SetSaveAccount(bool value) {
    m_saveAccount = value;
    return Save();
}

core::ServiceResult UserStore::SetAccount(std::string value) {
    m_account = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetToken(std::string value) {
    m_token = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetLoginAccountType(int value) {
    m_loginAccountType = value;
    return Save();
}

core::ServiceResult UserStore::SetLoginAccount(std::string value) {
    m_loginAccount = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetNickname(std::string value) {
    m_nickname = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetCover(std::string value) {
    m_cover = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetGender(int value) {
    m_gender = value;
    return Save();
}

core::ServiceResult UserStore::SetState(std::string value) {
    m_state = std::move(value);
    return Save();
}

core::ServiceResult UserStore::SetSession(const StoredSession& session) {
    // All members are set before the single Save, so the file never holds a mix of the old and new
    // session. Auto-login and save-account are left unchanged.
    m_account = session.account;
    m_token = session.token;
    m_loginAccountType = session.loginAccountType;
    m_loginAccount = session.loginAccount;
    m_nickname = session.nickname;
    m_cover = session.cover;
    m_gender = session.gender;
    m_state = session.state;
    return Save();
}

core::ServiceResult UserStore::ResetSession() {
    // The next login dialog shows a remembered account: logging out ends
    // the session, not the author's wish to be remembered.
    if (!m_saveAccount) {
        m_loginAccount.clear();
        m_loginAccountType = -1;
    }
    m_autoLogin = false;
    m_saveAccount = true;
    m_account.clear();
    m_token.clear();
    m_nickname.clear();
    m_cover.clear();
    m_state.clear();
    m_gender = 2;
    return Save();
}

} // namespace services
