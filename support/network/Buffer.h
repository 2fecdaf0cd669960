#pragma once

#include "support/core/Buffer.h"

namespace network {

// The owned byte buffer that carries book payloads in messages. It is the core
// library's buffer, so content moves between the two without a conversion.
using Buffer = core::Buffer;

} // namespace network
