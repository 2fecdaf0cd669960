#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The first byte picks one reader of the texts the services take from
// servers and configuration (the gate's list and answer, the file server's
// assign and upload answers, the WeChat answers, the reply envelope, the
// cloud configuration's save, interval and review texts, forbidden-word
// lists, the gate configuration; from 0xf0 on: the upgrade and book detail
// answers, the style catalogue, the announcement and client-log answers, and
// book contents deciphered and inflated); the rest is the text. Aborts when a
// property of the result fails. The services tests run it over every saved
// input in fuzz/regressions/services.
int FuzzServiceText(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
