#pragma once

#include <string>
#include <utility>

namespace core {

// The outcome of a service operation: success, or failure with the text the
// author is shown (empty when the failure was already shown or is silent).
struct ServiceResult {
    bool ok = false;
    std::string error;

    static ServiceResult Success() { return {true, {}}; }
    static ServiceResult Failure(std::string text) { return {false, std::move(text)}; }
    explicit operator bool() const { return ok; }
};

} // namespace core
