#pragma once

#include "support/core/ServiceResult.h"

#include <utility>
#include <variant>

namespace services {

// What a request to a server gives back: its value (a typed reply, a body, a
// key), or the failure with the text for the author (empty when the failure
// has been shown already or is silent).
template <typename T>
class CallResult {
public:
    CallResult(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    // `failure` must not be a success.
    CallResult(core::ServiceResult failure)
        : m_outcome(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return m_outcome.index() == 0; }
    T& operator*() { return std::get<0>(m_outcome); }
    const T& operator*() const { return std::get<0>(m_outcome); }
    T* operator->() { return &std::get<0>(m_outcome); }
    const T* operator->() const { return &std::get<0>(m_outcome); }

    // Success when a value is held, else the failure.
    core::ServiceResult Result() const {
        return *this ? core::ServiceResult::Success() : std::get<1>(m_outcome);
    }

private:
    std::variant<T, core::ServiceResult> m_outcome;
};

} // namespace services
