/*
 * Builds one unit per concern in member order, so each unit receives the state, caller and device
 * identity that were built before it. StartServices then does the one-time startup: it keeps the
 * program identity, registers the reply handlers, creates the data folder, loads the device
 * identity, the stored user and the server configuration. Only a handler registration failure
 * makes it return false. Each logout runs a wrapper that forgets the remembered session before the
 * program's own listener runs. The content-key calls unwrap ContentKeys' results into
 * out-parameters, and UsageIdentityNow assembles what the usage reporter reads through its lambda.
 */
#include "services/CAppService.h"

#include "protocol/Catalogue.h"
#include "services/ReplyHandlers.h"
#include "support/core/DebugOutput.h"
#include "support/core/ZipFileReader.h"
#include "web/CloudFileManager.h"

namespace services {

// Initialisation follows the header's declaration order: m_device is built from m_dataFolder after
// the path has been moved in. m_books holds m_program by reference while it is still empty, and
// StartServices fills it later.
CAppService::CAppService(ServerRegistry& registry, web::CloudFileManager& files,
                         core::ZipFileReader& resources, std::filesystem::path dataFolder)
    : m_registry(registry), m_files(files), m_resources(resources),
      m_dataFolder(std::move(dataFolder)), m_device(m_dataFolder / "di.info"),
      m_caller(registry, m_state, m_device),
      m_account(m_caller, m_state, m_device, resources, m_program, m_dataFolder / "user.info"),
      m_settings(m_caller, m_state), m_keys(m_caller),
      m_words(m_settings, m_state, files, resources),
      m_books(m_caller, m_state, m_settings, m_keys, m_program), m_messages(m_caller),
      m_upgrade(m_caller), m_usage(std::make_unique<web::UsageReporter>(
                               registry, [this] { return UsageIdentityNow(); })) {
    // The review replies' handlers ask for the list again; a logout, even one
    // a code-100 reply forces on any thread, forgets the remembered session.
    m_state.SetBookListRefresher([this] { m_books.RefreshBookList(); });
    // Even an empty listener is wrapped, so a logout forgets the remembered session when the
    // program never sets a listener of its own.
    SetLogoutListener({});
}

CAppService::~CAppService() {
    // The reporter is stopped first, while the members its identity lambda reads are still alive.
    m_usage->Stop();
    // Unregistering only when this object registered leaves alone the handlers that another
    // services object may hold.
    if (m_handlersRegistered) {
        UnregisterReplyHandlers();
    }
}

bool CAppService::StartServices(const std::string& versionText, const std::string& channel,
                                int versionNumber) {
    // m_books reads this member through its reference, so requests made after this point see these
    // values.
    m_program = {versionText, channel, versionNumber};

    // A second StartServices call skips registration and repeats only the steps below.
    if (!m_handlersRegistered) {
        // Replies are made through the packet factory: every message class
        // of the catalogue must hold its id there.
        if (!protocol::CatalogueRegistered() || !RegisterReplyHandlers(m_state)) {
            // m_handlersRegistered stays false, so the destructor will not unregister.
            return false;
        }
        m_handlersRegistered = true;
    }

    std::error_code error;
    // The author's drafts and session live below: the folder is theirs alone.
    const bool created = std::filesystem::create_directories(m_dataFolder, error);
    // create_directories returns false for an existing folder, so only a folder made by this call
    // gets owner-only permissions. Errors from either step end in `error` and startup goes on.
    if (created && !error) {
        std::filesystem::permissions(m_dataFolder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    if (error) {
        core::DebugOutput("StartServices: cannot create " + m_dataFolder.string() + ": " +
                          error.message());
    }
    m_device.EnsureDeviceIdentity();
    // A missing or unreadable file simply leaves nobody remembered.
    if (const core::ServiceResult loaded = m_account.LoadStore(); !loaded) {
        core::DebugOutput("StartServices: user.info: " + loaded.error);
    }
    // Without a gate the registry stays empty and requests fail with their
    // texts; nothing is shown here.
    if (const core::ServiceResult gate = m_registry.LoadGateConfig(m_resources); !gate) {
        core::DebugOutput("StartServices: server.xml: " + gate.error);
    }
    if (const core::ServiceResult notice = m_registry.LoadAnnouncementConfig(m_resources);
        !notice) {
        core::DebugOutput("StartServices: announcementserver.xml: " + notice.error);
    }
    m_files.StartDownloads();
    // True even when the folder, user store or server configuration failed above; those failures
    // only reached the debug output.
    return true;
}

void CAppService::SetLogoutListener(ServiceState::LogoutListener listener) {
    // The program's listener is moved into the wrapper and runs after ForgetSession, so it already
    // sees no remembered session.
    m_state.SetLogoutListener([this, listener = std::move(listener)] {
        m_account.ForgetSession();
        if (listener) {
            listener();
        }
    });
}

core::ServiceResult CAppService::Logout() {
    m_state.Logout();
    return core::ServiceResult::Success();
}

core::ServiceResult CAppService::RequestNewCryptoKey(std::int64_t& cryptoId, std::string& key,
                                                     unsigned timeoutMs) {
    CallResult<ContentKey> made = m_keys.NewKey(timeoutMs);
    // On failure the id becomes -1 and the key empty. The key is moved out because `made` is not
    // read again.
    cryptoId = made ? made->cryptoId : -1;
    key = made ? std::move(made->key) : std::string();
    return made.Result();
}

core::ServiceResult CAppService::RequestGetCryptoKey(std::int64_t cryptoId, std::string& key,
                                                     unsigned timeoutMs) {
    CallResult<std::string> held = m_keys.GetKey(cryptoId, timeoutMs);
    key = held ? std::move(*held) : std::string();
    return held.Result();
}

web::UsageIdentity CAppService::UsageIdentityNow() const {
    web::UsageIdentity identity;
    identity.versionText = m_program.versionText;
    identity.channel = m_program.channel;
    identity.imei = m_device.GetImei();
    identity.account = m_state.Session().account;
    if (const std::optional<UserProfile> user = m_state.User()) {
        identity.gender = user->gender;
        identity.nickname = user->nickname;
    }
    // Both fields are atomics, so these are plain atomic loads that other threads' setters may
    // change at any time.
    identity.visitor = m_visitorState;
    identity.startTime = m_startTime;
    return identity;
}

} // namespace services
