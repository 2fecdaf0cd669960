/*
 * Runs blocking HTTP transfers, each on a fresh libcurl easy handle: Get fills a string or buffer,
 * PostForm sends a multipart form with an optional file part, and HttpDownload streams the body to
 * a caller's sink. Prepare applies the shared options from the process-wide HttpLimits, copied
 * under a mutex at each request. Progress callbacks reach the caller through ProgressRelay. Each
 * transfer leaves its failure text, or an empty one, in a thread-local string read by
 * LastHttpError.
 */
#include "support/network/HttpClient.h"

#include <curl/curl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace network {

namespace {

std::mutex g_limitsMutex;
HttpLimits g_limits;

// Per thread, so a caller reading LastHttpError sees only its own last transfer.
thread_local std::string t_lastError;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;

EasyHandle MakeHandle() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs exactly once before the first handle.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return EasyHandle(curl_easy_init());
}

size_t AppendText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Returning the full count tells libcurl the data was taken; any other count aborts the
    // transfer.
    return size * count;
}

size_t AppendBytes(char* data, size_t size, size_t count, void* user) {
    static_cast<core::Buffer*>(user)->Append(data, size * count);
    return size * count;
}

// Options every request shares: URL, limits, no signals (we run on many
// threads), and an error buffer. `stallLimit` false leaves stall detection to
// the caller (downloads).
bool Prepare(CURL* handle, const std::string& url, char* errorBuffer, bool stallLimit = true) {
    const HttpLimits limits = GetHttpLimits();
    if (curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) != CURLE_OK) {
        return false;
    }
    // Below 1 byte per second for stallSeconds seconds, libcurl aborts the transfer.
    return !stallLimit ||
           (curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds) == CURLE_OK);
}

// libcurl's progress callback over a TransferProgress; `upload` picks the
// direction that counts.
struct ProgressRelay {
    const TransferProgress* progress = nullptr;
    bool upload = false;
    // Set when the caller's callback asked to stop, so HttpDownload can tell a cancel from a
    // network error.
    bool stopped = false;
};

int RelayProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded,
                  curl_off_t uploadTotal, curl_off_t uploaded) {
    auto* relay = static_cast<ProgressRelay*>(user);
    const bool keepGoing = relay->upload ? (*relay->progress)(uploaded, uploadTotal)
                                         : (*relay->progress)(downloaded, downloadTotal);
    relay->stopped = !keepGoing;
    // A nonzero return makes libcurl abort with a callback error.
    return keepGoing ? 0 : 1;
}

bool WatchProgress(CURL* handle, ProgressRelay& relay) {
    // NOPROGRESS must be turned off or libcurl never calls the transfer-info callback.
    return curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, RelayProgress) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &relay) == CURLE_OK;
}

bool Perform(CURL* handle, const char* errorBuffer) {
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        // The error buffer holds libcurl's detailed message when it wrote one; otherwise the
        // generic text for the code is used.
        t_lastError = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
        return false;
    }
    // Success clears the text, so a stale failure is not reported after a later success.
    t_lastError.clear();
    return true;
}

bool Fail(const std::string& why) {
    t_lastError = why;
    return false;
}

// Adds one part per field; the map keeps them in ascending name order.
bool AddFields(curl_mime* mime, const FormFields& fields) {
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        if (part == nullptr || curl_mime_name(part, name.c_str()) != CURLE_OK ||
            curl_mime_data(part, value.data(), value.size()) != CURLE_OK) {
            return false;
        }
    }
    return true;
}

template <typename Sink>
bool Get(const std::string& url, Sink& sink, size_t (*append)(char*, size_t, size_t, void*),
         const TransferProgress& progress = {}) {
    EasyHandle handle = MakeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!handle || !Prepare(handle.get(), url, errorBuffer) ||
        curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, append) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink) != CURLE_OK) {
        return Fail("cannot set up the request");
    }
    // The relay lives on this frame for the whole perform; it is installed only when a callback
    // was given, and it counts the download direction.
    ProgressRelay relay{&progress, false};
    if (progress && !WatchProgress(handle.get(), relay)) {
        return Fail("cannot set up the request");
    }
    return Perform(handle.get(), errorBuffer);
}

bool PostForm(const std::string& url, const FormFields& fields, const std::string* fileBytes,
              const std::string& partName, long timeoutSeconds, std::string& out,
              const TransferProgress& progress) {
    EasyHandle handle = MakeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!handle) {
        return Fail("cannot set up the request");
    }
    MimeHandle mime(curl_mime_init(handle.get()));
    if (!mime || !AddFields(mime.get(), fields)) {
        return Fail("cannot build the form");
    }
    if (fileBytes != nullptr) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The file part takes partName both as its field name and as its file name.
        if (part == nullptr || curl_mime_name(part, partName.c_str()) != CURLE_OK ||
            curl_mime_data(part, fileBytes->data(), fileBytes->size()) != CURLE_OK ||
            curl_mime_filename(part, partName.c_str()) != CURLE_OK) {
            return Fail("cannot build the form");
        }
    }
    std::string body;
    if (!Prepare(handle.get(), url, errorBuffer) ||
        curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, mime.get()) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, AppendText) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_HEADER, 0L) != CURLE_OK ||
        (timeoutSeconds > 0 &&
         curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, timeoutSeconds) != CURLE_OK)) {
        return Fail("cannot set up the request");
    }
    ProgressRelay relay{&progress, true};
    if (progress && !WatchProgress(handle.get(), relay)) {
        return Fail("cannot set up the request");
    }
    if (!Perform(handle.get(), errorBuffer)) {
        return false;
    }
    // `out` is assigned only on success, so a failed request leaves it as it was.
    out = std::move(body);
    return true;
}

} // namespace

HttpLimits GetHttpLimits() {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

void SetHttpLimits(const HttpLimits& limits) {
    std::lock_guard lock(g_limitsMutex);
    // Takes effect for requests prepared afterwards; a transfer already running keeps the limits
    // it copied.
    g_limits = limits;
}

bool HttpGet(const std::string& url, std::string& out, const TransferProgress& progress) {
    std::string body;
    if (!Get(url, body, AppendText, progress)) {
        return false;
    }
    out = std::move(body);
    return true;
}

bool HttpGetBytes(const std::string& url, core::Buffer& out) {
    core::Buffer body;
    if (!Get(url, body, AppendBytes)) {
        return false;
    }
    out = std::move(body);
    return true;
}

bool HttpPostForm(const std::string& url, const FormFields& fields, std::string& out) {
    // No file part and no overall timeout.
    return PostForm(url, fields, nullptr, {}, 0, out, {});
}

bool HttpPostFile(const std::string& url, const std::string& partName, const std::string& filePath,
                  const FormFields& fields, std::string& out, const TransferProgress& progress) {
    std::string bytes;
    if (!filePath.empty()) {
        std::ifstream file(filePath, std::ios::binary);
        if (file.is_open()) {
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        // A file that opens but fails mid-read sets bad(), which also fails before anything is
        // sent.
        if (!file.is_open() || file.bad()) {
            return Fail("cannot read " + filePath);
        }
    }
    constexpr long kUploadTimeoutSeconds = 15;
    // An empty path sends only the fields; the whole post must finish within 15 seconds.
    return PostForm(url, fields, filePath.empty() ? nullptr : &bytes, partName,
                    kUploadTimeoutSeconds, out, progress);
}

namespace {

struct DownloadState {
    const DownloadSink* sink = nullptr;
    // Records that the sink refused data, because libcurl itself reports only a write error.
    bool sinkFailed = false;
};

size_t PassToSink(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<DownloadState*>(user);
    if (!(*state->sink)(data, size * count)) {
        state->sinkFailed = true;
        return 0; // libcurl ends the transfer with a write error
    }
    return size * count;
}

} // namespace

DownloadOutcome HttpDownload(const std::string& url, const DownloadSink& sink,
                             const TransferProgress& progress) {
    DownloadOutcome outcome;
    EasyHandle handle = MakeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    DownloadState state{&sink};
    ProgressRelay relay{&progress, false};
    // Stall detection is left off here, so a slow but live download is not cut. Redirects are
    // capped at five, and FAILONERROR turns an HTTP status of 400 or more into a failed transfer.
    if (!handle || !Prepare(handle.get(), url, errorBuffer, false) ||
        curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 5L) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_TCP_KEEPALIVE, 1L) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, PassToSink) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &state) != CURLE_OK ||
        (progress && !WatchProgress(handle.get(), relay))) {
        outcome.error = "cannot set up the request";
        t_lastError = outcome.error;
        return outcome;
    }
    const CURLcode code = curl_easy_perform(handle.get());
    // The status is read even when the transfer failed, so an HTTP error such as 404 keeps its
    // code.
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &outcome.status);
    // aborted marks a stop asked for by the sink or the progress callback, as opposed to a network
    // or HTTP failure.
    outcome.aborted = state.sinkFailed || relay.stopped;
    if (code != CURLE_OK) {
        outcome.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    } else {
        outcome.transferred = true;
    }
    // On success the error is empty, which also clears this thread's last error.
    t_lastError = outcome.error;
    return outcome;
}

// Returns a copy of the calling thread's last failure text, empty after a success.
std::string LastHttpError() {
    return t_lastError;
}

} // namespace network
