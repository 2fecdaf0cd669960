#pragma once

#include "platform/AccountService.h"
#include "platform/CatalogueStore.h"
#include "platform/CloudConfigService.h"
#include "platform/FileStore.h"
#include "platform/MessageService.h"
#include "platform/PlatformStorage.h"

#include <string>

namespace platform {

// What a new platform starts with: a demo account (its password written to
// demo-account.txt in the data folder), genre labels, style templates with
// their preview skins, music, cover pictures and portraits (all drawn by
// ArtGenerator), and the default cloud configuration (compression and
// encryption on, policy 1), and two messages from the editors to the demo
// author, the older one read. Runs once per data folder.
class SeedData {
public:
    static constexpr const char* kDemoAccount = "+8613800138000";

    struct Parts {
        PlatformStorage& storage;
        AccountService& accounts;
        CatalogueStore& catalogues;
        FileStore& files;
        CloudConfigService& configs;
        MessageService& messages;
    };

    static bool EnsureSeeded(const Parts& parts, std::string& error);

    // The text of the default "save_book_cfg" and "savebook_interval".
    static const char* DefaultSaveConfig();
    static const char* DefaultIntervalConfig();
    // The review limits ("review_book_cfg") of this platform, and the words
    // and pen names of the archive "illegal_book_cfg" names.
    static const char* DefaultReviewConfig();
    static const char* DefaultIllegalWords();
    static const char* DefaultIllegalPenNames();
};

} // namespace platform
