#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <functional>
#include <rapidjson/document.h>
#include <string>
#include <string_view>

namespace web {

// The four catalogue lists of the web server share one reply shape: an
// object with a boolean "result", a string "err" and an array "data".

// Checks the reply and calls `each` for every element of "data" that is an
// object, in order (the element's reader skips what it cannot take). A
// refused reply fails with its "err" text.
core::ServiceResult ReadCatalogueReply(std::string_view body,
                                       const std::function<void(const rapidjson::Value&)>& each);

// GET of "http://" + the web server + `path`. A missing web server fails
// with its text (nothing counted); a failed transfer with an empty text.
core::ServiceResult FetchFromWebServer(const ServerDirectory& registry, const std::string& path,
                                       std::string& body);

} // namespace web
