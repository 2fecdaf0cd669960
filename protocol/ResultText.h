#pragma once

#include <string>

// The author-facing text of a server result code. A code not in the table
// gives "未知错误，请联系客服，错误码:" followed by the code in decimal.
std::string GetResultText(int code);
