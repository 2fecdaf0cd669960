/*
 * Sends every book save under one mutex and keeps the sent-text record in step with each request's
 * outcome.
 */
#include "library/BookCloud.h"

namespace library {

core::ServiceResult BookCloud::SaveBook(std::int64_t bookId, const std::string& xml,
                                        unsigned timeoutMs) {
    std::lock_guard lock(m_saving);
    m_sent.Record(bookId, xml);
    std::uint32_t stored = 0;
    const core::ServiceResult saved =
        SendBook(bookId, xml, timeoutMs, m_sent.KnownVersion(bookId), stored);
    if (saved) {
        m_sent.Stored(bookId, stored);
    } else {
        // The failed request may still have reached the server, so the version is marked in doubt
        // rather than left unchanged.
        m_sent.MarkInDoubt(bookId);
    }
    return saved;
}

} // namespace library
