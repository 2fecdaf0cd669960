#pragma once

#include "support/core/Buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace network {

// Form fields, sent as multipart parts in ascending name order.
using FormFields = std::map<std::string, std::string>;

// Limits that keep a dead or stalled server from holding a thread for ever.
// Every operation uses them; tests may shorten them.
struct HttpLimits {
    long connectTimeoutMs = 10000;
    // A transfer slower than one byte per second for this long is abandoned.
    long stallSeconds = 30;
};
HttpLimits GetHttpLimits();
void SetHttpLimits(const HttpLimits& limits);

// Reports a transfer's progress: bytes done so far and the total (0 while
// unknown). Returning false aborts the transfer. Called on the transferring
// thread, about once a second and whenever data moves.
using TransferProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Blocking HTTP operations on the caller's thread. Each returns false with
// nothing collected when the transfer fails (no connection, time-out, stall);
// an HTTP error status with a body still counts as a transfer and gives true.
// The reason of the last failure on this thread is in LastHttpError().

// GET, following redirects; the body as text. `progress` (optional) is also
// called while nothing moves, so returning false from it ends a request that
// waits on a silent server (within about a second).
bool HttpGet(const std::string& url, std::string& out, const TransferProgress& progress = {});

// GET, following redirects; the body as bytes.
bool HttpGetBytes(const std::string& url, core::Buffer& out);

// POST of a multipart form, one part per field.
bool HttpPostForm(const std::string& url, const FormFields& fields, std::string& out);

// POST of a multipart form: the fields, then, when filePath is not empty, the
// file's bytes in a part named partName with the file name partName. The
// whole transfer may take at most 15 seconds. False without sending anything
// when the file cannot be read. `progress` (optional) follows the upload.
bool HttpPostFile(const std::string& url, const std::string& partName, const std::string& filePath,
                  const FormFields& fields, std::string& out,
                  const TransferProgress& progress = {});

// Receives a download's body piece by piece; false aborts the transfer.
using DownloadSink = std::function<bool(const char* data, std::size_t length)>;

struct DownloadOutcome {
    bool transferred = false; // the whole body arrived and the status is below 400
    long status = 0;          // the HTTP status, 0 when none arrived
    bool aborted = false;     // the sink or the progress callback stopped it
    std::string error;        // why it failed, for diagnostics
};

// A file download: GET with keep-alive, at most 5 redirects, the body passed
// to `sink` as it arrives and `progress` called as it goes. Unlike the
// operations above it sets no stall limit of its own: the caller's progress
// callback decides when a download has stalled. An HTTP error status (400
// and above) is a failed download, so an error page is never taken for the
// file.
DownloadOutcome HttpDownload(const std::string& url, const DownloadSink& sink,
                             const TransferProgress& progress);

// Why the last operation on this thread failed ("" after a success).
std::string LastHttpError();

} // namespace network
