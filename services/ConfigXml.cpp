/*
 * Finds a named configuration element in a parsed document, searching the top level before looking
 * one level down.
 */
#include "services/ConfigXml.h"

namespace services {

pugi::xml_node FindConfigElement(const pugi::xml_document& document, const char* name) {
    if (pugi::xml_node node = document.child(name)) {
        return node;
    }
    // Non-element top nodes such as a declaration are skipped, and the first top-level element
    // holding a match wins, in document order.
    for (pugi::xml_node top = document.first_child(); top; top = top.next_sibling()) {
        if (top.type() != pugi::node_element) {
            continue;
        }
        if (pugi::xml_node node = top.child(name)) {
            return node;
        }
    }
    return {};
}

} // namespace services
