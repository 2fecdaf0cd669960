#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Builds a ZIP archive in memory (skins, forbidden-word archives).
class ZipWriter {
public:
    void Add(std::string name, std::string bytes) {
        m_entries.emplace_back(std::move(name), std::move(bytes));
    }
    // The archive's bytes; empty when libzip fails.
    std::string Finish() const;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

} // namespace platform
