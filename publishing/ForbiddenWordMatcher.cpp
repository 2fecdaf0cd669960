/*
 * Builds an Aho-Corasick automaton over the bytes of the forbidden words. The constructor inserts
 * each word into a trie whose child lists are sorted by byte, then sets the fail and output links
 * breadth first. Find walks the text once through Step and collects the words ending at each
 * position by following output links. Matching works on raw bytes, so UTF-8 words match as byte
 * sequences and no case folding takes place.
 */
#include "publishing/ForbiddenWordMatcher.h"

#include <algorithm>
#include <deque>

namespace publishing {

ForbiddenWordMatcher::ForbiddenWordMatcher(const std::vector<std::string>& words)
    : m_nodes(1), m_rootTable(256, -1) {
    for (std::size_t w = 0; w < words.size(); ++w) {
        // Empty words are skipped, but w keeps the caller's numbering, so Find's results index the
        // original list.
        if (words[w].empty()) {
            continue;
        }
        int node = 0;
        for (const char c : words[w]) {
            const auto byte = static_cast<std::uint8_t>(c);
            int next = Child(node, byte);
            if (next < 0) {
                next = static_cast<int>(m_nodes.size());
                m_nodes.emplace_back();
                auto& children = m_nodes[static_cast<std::size_t>(node)].children;
                // Inserting at lower_bound keeps the children sorted by byte for Child's binary
                // search. The probe's -1 sorts before any real child with the same byte.
                children.insert(std::lower_bound(children.begin(), children.end(),
                                                 std::pair<std::uint8_t, int>(byte, -1)),
                                {byte, next});
                if (node == 0) {
                    m_rootTable[byte] = next;
                }
            }
            node = next;
        }
        // A duplicate word ends on the same node and adds its own index there.
        m_nodes[static_cast<std::size_t>(node)].words.push_back(static_cast<int>(w));
        ++m_wordCount;
    }
    // Fail links breadth first: a node's fail target is the longest proper
    // suffix of its path that is also a path of the trie.
    std::deque<int> queue;
    // Root children fail to the root. A deeper node takes Step from its parent's fail target,
    // which is already set because parents leave the queue first.
    for (const auto& [byte, child] : m_nodes[0].children) {
        m_nodes[static_cast<std::size_t>(child)].fail = 0;
        queue.push_back(child);
    }
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (const auto& [byte, child] : m_nodes[static_cast<std::size_t>(node)].children) {
            const int fail = Step(m_nodes[static_cast<std::size_t>(node)].fail, byte);
            Node& target = m_nodes[static_cast<std::size_t>(child)];
            target.fail = fail;
            const Node& failNode = m_nodes[static_cast<std::size_t>(fail)];
            // outputLink goes to the nearest node on the fail chain that ends a word, skipping
            // nodes without words.
            target.outputLink = failNode.words.empty() ? failNode.outputLink : fail;
            queue.push_back(child);
        }
    }
}

int ForbiddenWordMatcher::Child(int node, std::uint8_t byte) const {
    if (node == 0) {
        return m_rootTable[byte];
    }
    const auto& children = m_nodes[static_cast<std::size_t>(node)].children;
    const auto found =
        std::lower_bound(children.begin(), children.end(), std::pair<std::uint8_t, int>(byte, -1));
    return found != children.end() && found->first == byte ? found->second : -1;
}

// Follows fail links until some node has a child for the byte. At the root without one, the walk
// stays at the root, so Step always returns a node.
int ForbiddenWordMatcher::Step(int node, std::uint8_t byte) const {
    for (;;) {
        const int next = Child(node, byte);
        if (next >= 0) {
            return next;
        }
        if (node == 0) {
            return 0;
        }
        node = m_nodes[static_cast<std::size_t>(node)].fail;
    }
}

std::vector<int> ForbiddenWordMatcher::Find(std::string_view text) const {
    std::vector<int> found;
    if (m_wordCount == 0) {
        return found;
    }
    int node = 0;
    for (const char c : text) {
        node = Step(node, static_cast<std::uint8_t>(c));
        // Starts at the node itself when it ends a word, otherwise at its output link, and follows
        // output links until one is negative.
        for (int out = m_nodes[static_cast<std::size_t>(node)].words.empty()
                           ? m_nodes[static_cast<std::size_t>(node)].outputLink
                           : node;
             out >= 0; out = m_nodes[static_cast<std::size_t>(out)].outputLink) {
            const auto& words = m_nodes[static_cast<std::size_t>(out)].words;
            found.insert(found.end(), words.begin(), words.end());
        }
    }
    // Sorting and removing duplicates lists each matched word once, in ascending index order,
    // however often it occurs.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace publishing
