#pragma once

#include "services/UpgradeCheck.h"

#include <cstdint>
#include <string>

namespace web {
class CloudFileManager;
}

namespace shell {

// One upgrade package in the file cache: its download and its checks. The
// package is the file `fid`; its detached signature (protocol/PackageSignature)
// is the upload's second file, `fid` + "_1". A package counts as good only
// when the lowercase MD5 of its bytes equals the announced one and the
// signature verifies under the platform's public key; nothing else may be
// started.
class UpgradePackage {
public:
    // Where a download stands, as the download dialog needs it.
    struct Progress {
        enum class Kind { InProgress, Finished, Failed, Other };
        Kind kind = Kind::Other;
        std::int64_t received = 0; // bytes of the package so far
    };
    // What the cache holds for the package.
    enum class Cached { None, Good, Bad };

    // `files` must outlive this object; `publicPem` is "public.pem" of
    // resource.zip (empty: no package can pass).
    UpgradePackage(web::CloudFileManager& files, services::UpgradeInfo info, std::string publicPem);

    const services::UpgradeInfo& Info() const { return m_info; }

    // Looks at a package already in the cache: a good one is kept, a bad one
    // is deleted with its signature.
    Cached CheckCache();
    // Deletes what the cache holds of the package, then queues the package
    // and its signature. False when the request is invalid (no fid).
    bool StartDownload();
    // The state of the download: finished once both files are in the cache,
    // failed when either failed, in progress while either is queued or running.
    Progress Poll() const;
    // Whether the cached package passes both checks.
    bool Verify() const;
    // Deletes the package and its signature from the cache.
    void Discard();

    std::string PackagePath() const;

private:
    static constexpr int kSignatureIndex = 1;

    web::CloudFileManager& m_files;
    services::UpgradeInfo m_info;
    std::string m_publicPem;
};

} // namespace shell
