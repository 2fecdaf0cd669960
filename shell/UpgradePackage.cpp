/*
 * Manages one upgrade package in web::CloudFileManager, keyed by fid with index 0 for the package
 * and kSignatureIndex for its signature. CheckCache and Verify judge a cached copy by its MD5 and
 * its signature, and a copy that fails loses both files. StartDownload clears both files and
 * queues them, and Poll merges the two files' download statuses into one Progress for the dialog.
 */
#include "shell/UpgradePackage.h"

#include "book/FileAccess.h"
#include "protocol/PackageSignature.h"
#include "support/core/Buffer.h"
#include "support/core/DebugOutput.h"
#include "support/core/Md5.h"
#include "web/CloudFileManager.h"

#include <algorithm>
#include <cctype>

namespace shell {

namespace {

// Goes through unsigned char, so bytes above 127 reach tolower as non-negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

UpgradePackage::UpgradePackage(web::CloudFileManager& files, services::UpgradeInfo info,
                               std::string publicPem)
    : m_files(files), m_info(std::move(info)), m_publicPem(std::move(publicPem)) {}

std::string UpgradePackage::PackagePath() const {
    return m_files.GetLocalPath(m_info.fid, 0);
}

bool UpgradePackage::Verify() const {
    core::Buffer package;
    core::Buffer signature;
    // An empty fid or an unreadable package fails before any hashing.
    if (m_info.fid.empty() || !book::ReadWholeFile(PackagePath(), package)) {
        return false;
    }
    // The announced MD5 is lowercased before comparing, so an uppercase hex value in the upgrade
    // information still matches.
    if (core::Md5Hex(package.View()) != Lower(m_info.md5)) {
        core::DebugOutput("[UPGRADE] the package's MD5 differs from the announced one");
        return false;
    }
    // The signature file is read and checked only once the MD5 matches, and it is verified against
    // the same package bytes.
    if (!book::ReadWholeFile(m_files.GetLocalPath(m_info.fid, kSignatureIndex), signature) ||
        !protocol::VerifyPackageSignature(package.View(), signature.View(), m_publicPem)) {
        core::DebugOutput("[UPGRADE] the package's signature does not verify");
        return false;
    }
    return true;
}

UpgradePackage::Cached UpgradePackage::CheckCache() {
    // Only a package the manager reports as fully cached is examined; a partial or absent one is
    // None and is left alone.
    if (m_files.GetStatus(m_info.fid, 0) != web::kDownloadCached) {
        return Cached::None;
    }
    if (Verify()) {
        return Cached::Good;
    }
    // A failed check removes both files, so a bad copy is not reported as cached again.
    Discard();
    return Cached::Bad;
}

void UpgradePackage::Discard() {
    m_files.Forget(m_info.fid, 0);
    m_files.Forget(m_info.fid, kSignatureIndex);
}

bool UpgradePackage::StartDownload() {
    // Clears leftovers first, so old bytes of either file cannot count toward the new download.
    // The signature is queued only if queuing the package succeeded.
    Discard();
    return m_files.Enqueue(m_info.fid, 0) && m_files.Enqueue(m_info.fid, kSignatureIndex);
}

UpgradePackage::Progress UpgradePackage::Poll() const {
    web::DownloadEntry package;
    web::DownloadEntry signature;
    const int packageStatus = m_files.GetStatus(m_info.fid, 0, &package);
    const int signatureStatus = m_files.GetStatus(m_info.fid, kSignatureIndex, &signature);
    const auto failed = [](int status) {
        return status == web::kDownloadFailed || status == web::kDownloadNoServer ||
               status == web::kDownloadWriteFailed || status == web::kDownloadCancelled ||
               status == web::kDownloadInvalid;
    };
    const auto running = [](int status) {
        return status == web::kDownloadQueued || status == web::kDownloadRunning;
    };
    Progress progress;
    // While downloading, the entry's size is the progress; once the package is cached, the
    // announced size is reported instead.
    progress.received = packageStatus == web::kDownloadCached ? m_info.size : package.size;
    // Order decides the result: a failure of either file wins over everything, and only then does
    // "both cached" mean finished. A cached package beside a still-queued signature is InProgress.
    if (failed(packageStatus) || failed(signatureStatus)) {
        progress.kind = Progress::Kind::Failed;
    } else if (packageStatus == web::kDownloadCached && signatureStatus == web::kDownloadCached) {
        progress.kind = Progress::Kind::Finished;
    } else if (running(packageStatus) || running(signatureStatus)) {
        progress.kind = Progress::Kind::InProgress;
    } else {
        // Any combination not caught above lands here, for example a cached package beside a
        // signature in a status none of the tests name.
        progress.kind = Progress::Kind::Other;
    }
    return progress;
}

} // namespace shell
