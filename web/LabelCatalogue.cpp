#include "web/LabelCatalogue.h"

#include "web/CatalogueReply.h"
#include "web/JsonEnvelope.h"

namespace web {

services::ServiceResult LabelCatalogue::RefreshLabels() {
    std::string body;
    const services::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/labellist", body);
    return fetched ? Apply(body) : fetched;
}

services::ServiceResult LabelCatalogue::Apply(std::string_view body) {
    std::vector<LabelInfo> labels;
    const services::ServiceResult read =
        ReadCatalogueReply(body, [&labels](const rapidjson::Value& element) {
            LabelInfo info;
            if (ReadInt(element, "id", info.id) && ReadString(element, "label", info.label)) {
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
    return 0;
}

} // namespace web
