/*
 * Holds the genre labels from the web server's label list. RefreshLabels fetches the body and
 * passes it to Apply, which builds the new list without the lock. Apply then replaces m_labels
 * under m_mutex, but only when the reply reads. The getters copy or search the list under the same
 * mutex.
 */
#include "web/LabelCatalogue.h"

#include "support/core/JsonEnvelope.h"
#include "web/CatalogueReply.h"

namespace web {

core::ServiceResult LabelCatalogue::RefreshLabels() {
    std::string body;
    const core::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/labellist", body);
    return fetched ? Apply(body) : fetched;
}

core::ServiceResult LabelCatalogue::Apply(std::string_view body) {
    std::vector<LabelInfo> labels;
    const core::ServiceResult read =
        ReadCatalogueReply(body, [&labels](const rapidjson::Value& element) {
            LabelInfo info;
            // An element without an integer id or a string label is skipped; the rest keep reply
            // order.
            if (core::ReadInt(element, "id", info.id) &&
                core::ReadString(element, "label", info.label)) {
                labels.push_back(std::move(info));
            }
        });
    if (read) {
        std::lock_guard lock(m_mutex);
        m_labels = std::move(labels);
    }
    return read;
}

std::vector<LabelInfo> LabelCatalogue::GetLabels() const {
    std::lock_guard lock(m_mutex);
    return m_labels;
}

int LabelCatalogue::FindLabelIndex(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        if (m_labels[i].label == label) {
            return static_cast<int>(i);
        }
    }
    // A missing label and a match at position 0 both give 0.
    return 0;
}

} // namespace web
