#pragma once

#include "support/core/Buffer.h"

#include <map>
#include <string>

namespace web {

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

// Blocking HTTP operations on the caller's thread. Each returns false with
// nothing collected when the transfer fails (no connection, time-out, stall);
// an HTTP error status with a body still counts as a transfer and gives true.
// The reason of the last failure on this thread is in LastHttpError().

// GET, following redirects; the body as text.
bool HttpGet(const std::string& url, std::string& out);

// GET, following redirects; the body as bytes.
bool HttpGetBytes(const std::string& url, core::Buffer& out);

// POST of a multipart form, one part per field.
bool HttpPostForm(const std::string& url, const FormFields& fields, std::string& out);

// POST of a multipart form: the fields, then, when filePath is not empty, the
// file's bytes in a part named partName with the file name partName. The
// whole transfer may take at most 15 seconds. False without sending anything
// when the file cannot be read.
bool HttpPostFile(const std::string& url, const std::string& partName, const std::string& filePath,
                  const FormFields& fields, std::string& out);

// Why the last operation on this thread failed ("" after a success).
std::string LastHttpError();

} // namespace web
