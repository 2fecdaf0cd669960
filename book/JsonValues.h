#pragma once

#include <map>
#include <string>
#include <string_view>

namespace book {

// Extension info: a flat JSON object whose members are all strings.
using JsonValues = std::map<std::string, std::string>;

// Reads the members of a JSON object text into `values` (replacing its
// content). An empty text is an empty object. False when the text is not
// JSON or its root is not an object; `values` is then empty. A later duplicate
// name wins. Numbers and booleans are taken as their JSON text; null, arrays
// and objects are skipped (the program itself only writes strings).
bool ParseJsonValues(std::string_view text, JsonValues& values);

// Sets `key` to `value` in the JSON object `text` and writes the object back
// compactly, members in ascending byte order of their names, every value a
// string. False when `text` is not a JSON object; it is then unchanged.
bool SetJsonValue(std::string& text, std::string_view key, std::string_view value);

// Writes `values` as a compact JSON object of strings, in map order.
std::string WriteJsonValues(const JsonValues& values);

} // namespace book
