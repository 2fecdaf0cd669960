#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace publishing {

// Finds which words of a forbidden-word list occur in a text, all words in
// one pass over the text (an Aho-Corasick automaton over the UTF-8 bytes), so
// a long list costs little more than a short one. Matching is byte-wise and
// case-sensitive; empty words never match.
class ForbiddenWordMatcher {
public:
    explicit ForbiddenWordMatcher(const std::vector<std::string>& words = {});

    // The positions in the list of the words that occur in `text`, each once,
    // in list order. A word listed twice is found at both positions.
    std::vector<int> Find(std::string_view text) const;

    bool Empty() const { return m_wordCount == 0; }

private:
    struct Node {
        std::vector<std::pair<std::uint8_t, int>> children; // sorted by byte
        int fail = 0;
        int outputLink = -1; // nearest node down the fail chain that ends words
        std::vector<int> words;
    };

    int Child(int node, std::uint8_t byte) const;
    int Step(int node, std::uint8_t byte) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_rootTable; // the root's 256 transitions, -1 where none
    int m_wordCount = 0;
};

} // namespace publishing
