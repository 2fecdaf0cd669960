#pragma once

namespace editor {

// Node keys name the boxes of the tree: -1 is no node, 0 to 999 999 999 the
// item with that index, and 1 000 000 000 + j the proxy box under jump node j
// that shows j's jump target.
constexpr int kNoNode = -1;
constexpr int kProxyBase = 1000000000;

constexpr bool IsProxyKey(int key) {
    return key >= kProxyBase;
}

constexpr int ProxyKey(int jumper) {
    return kProxyBase + jumper;
}

// The jump node of a proxy key.
constexpr int JumperOf(int proxyKey) {
    return proxyKey - kProxyBase;
}

} // namespace editor
