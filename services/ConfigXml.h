#pragma once

#include <pugixml.hpp>

namespace services {

// The element of a small configuration document: at the top level of the
// document (several elements may stand side by side there), else directly
// inside one of its top-level elements. An empty handle when there is none.
pugi::xml_node FindConfigElement(const pugi::xml_document& document, const char* name);

} // namespace services
