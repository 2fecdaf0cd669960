#include "editor/TreeLayout.h"

#include "editor/NodeKey.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>

namespace editor {

namespace {

constexpr int kRowGap = 160;  // from a box's top to its children's tops
constexpr int kBandTail = 74; // space below a chapter's lowest box
constexpr std::int64_t kChapterRowStride = 1000000;

// Horizontal shifts of the options of a branch with 2, 3 or 4 options. They
// are lopsided on purpose (the last option sits further right); the row pass
// separates what still touches.
constexpr int kShift2[] = {-55, 55};
constexpr int kShift3[] = {-45, 0, 117};
constexpr int kShift4[] = {-85, -50, 50, 205};

int OptionShift(int count, int position) {
    if (position < 0) {
        return 0;
    }
    switch (count) {
    case 2:
        return position < 2 ? kShift2[position] : 0;
    case 3:
        return position < 3 ? kShift3[position] : 0;
    case 4:
        return position < 4 ? kShift4[position] : 0;
    default:
        return 0;
    }
}

void Unite(std::optional<ui::Rect>& into, const ui::Rect& rect) {
    if (!into) {
        into = rect;
        return;
    }
    into->left = std::min(into->left, rect.left);
    into->top = std::min(into->top, rect.top);
    into->right = std::max(into->right, rect.right);
    into->bottom = std::max(into->bottom, rect.bottom);
}

ui::Rect Shifted(ui::Rect rect, int dy) {
    rect.top += dy;
    rect.bottom += dy;
    return rect;
}

ui::Rect Stack(ui::Rect band, int chapter, const std::map<int, ui::Rect>& bands) {
    if (chapter == 0) {
        band.bottom += kBandTail;
        return band;
    }
    const auto previous = bands.find(chapter - 1);
    if (previous != bands.end()) {
        const int height = band.Height();
        band.top = previous->second.bottom;
        band.bottom = previous->second.bottom + height + kBandTail;
    }
    return band;
}

} // namespace

MeasureRects MeasureBoxTexts(const ui::TextMeasure& measure) {
    return {measure.GlyphBounds("一二三四五六七八九十", "宋体", 12),
            measure.GlyphBounds("一二三四五", "宋体", 12)};
}

void TreeLayout::Clear() {
    static std::atomic<std::uint64_t> nextGeneration{1};
    m_generation = nextGeneration.fetch_add(1, std::memory_order_relaxed);
    m_nodes.clear();
    m_slots.Reset(0, 0);
    m_rows.clear();
    m_chapterStarts.clear();
    m_bands.clear();
    m_startChapter.clear();
    m_startParentOwner.clear();
    m_title = {};
    m_extentLeft = 0;
    m_extentRight = 0;
    m_sortedKeys.clear();
    m_sortedValid = false;
}

void TreeLayout::Slots::Reset(int nextId, std::size_t itemCount) {
    m_others.clear();
    // Arrays for the usual book, whose indexes are dense; a map alone when
    // the next id is out of all proportion to the items.
    const std::size_t size = nextId > 0 && static_cast<std::size_t>(nextId) <= 8 * itemCount + 4096
                                 ? static_cast<std::size_t>(nextId)
                                 : 0;
    m_items.assign(size, -1);
    m_proxies.assign(size, -1);
}

int TreeLayout::Slots::Find(int key) const {
    const std::size_t item = static_cast<std::size_t>(key);
    if (key >= 0 && item < m_items.size()) {
        return m_items[item];
    }
    const std::size_t proxy = static_cast<std::size_t>(key) - kProxyBase;
    if (key >= kProxyBase && proxy < m_proxies.size()) {
        return m_proxies[proxy];
    }
    const auto it = m_others.find(key);
    return it == m_others.end() ? -1 : it->second;
}

void TreeLayout::Slots::Insert(int key, int slot) {
    const std::size_t item = static_cast<std::size_t>(key);
    const std::size_t proxy = static_cast<std::size_t>(key) - kProxyBase;
    if (key >= 0 && item < m_items.size()) {
        m_items[item] = slot;
    } else if (key >= kProxyBase && proxy < m_proxies.size()) {
        m_proxies[proxy] = slot;
    } else {
        m_others[key] = slot;
    }
}

const ui::Rect* TreeLayout::FindBox(int key) const {
    const int slot = SlotOf(key);
    return slot < 0 ? nullptr : &m_nodes[static_cast<std::size_t>(slot)].rect;
}

const std::vector<int>& TreeLayout::SortedKeys() const {
    if (!m_sortedValid) {
        m_sortedKeys.clear();
        m_sortedKeys.reserve(m_nodes.size());
        for (const Node& node : m_nodes) {
            m_sortedKeys.push_back(node.key);
        }
        std::sort(m_sortedKeys.begin(), m_sortedKeys.end());
        m_sortedValid = true;
    }
    return m_sortedKeys;
}

int TreeLayout::ParentOf(int key) const {
    const int slot = SlotOf(key);
    return slot < 0 ? -1 : m_nodes[static_cast<std::size_t>(slot)].parent;
}

int TreeLayout::GroupOf(int key) const {
    const int slot = SlotOf(key);
    return slot < 0 ? -1 : m_nodes[static_cast<std::size_t>(slot)].group;
}

std::int64_t TreeLayout::RowOf(int key) const {
    const int slot = SlotOf(key);
    return slot < 0 ? -1 : m_nodes[static_cast<std::size_t>(slot)].row;
}

void TreeLayout::Widen(const ui::Rect& rect) {
    m_extentLeft = std::min(m_extentLeft, rect.left);
    m_extentRight = std::max(m_extentRight, rect.right);
}

void TreeLayout::Rebuild(const book::CBook& book, const ui::Rect& client,
                         const MeasureRects& measures, const LayoutOptions& options) {
    Clear();
    m_title.left = client.left + client.Width() / 2 - 100;
    m_title.top = client.top + 20;
    m_title.right = m_title.left + 200;
    m_title.bottom = m_title.top + 100;
    m_extentLeft = m_title.left;
    m_extentRight = m_title.right;

    Place(book, measures);

    m_extentLeft = std::min(m_extentLeft, client.left);
    m_extentRight = std::max(m_extentRight, client.right);

    ResolveRows(options.resolveRow);
    if (options.literalChapterMoves) {
        StackChaptersLiterally(book);
    } else {
        StackChapters();
    }
    // Stacking only moves boxes down, so this finds the rows already apart;
    // it stays for the rule's sake and costs one look per pair.
    ResolveRows(options.resolveRow);
}

void TreeLayout::Place(const book::CBook& book, const MeasureRects& measures) {
    using book::BookItem;
    BookItem* root = book.FindItem(book.GetFirstIndex());
    if (root == nullptr) {
        return;
    }
    struct Frame {
        BookItem* item;
        BookItem* parent; // the box it hangs from; null for the root
        ui::Rect reference;
        bool proxy;
        int option; // position among the parent's options, or -1
        int group;
        std::int64_t row;
        int owner;
    };
    const std::size_t items = static_cast<std::size_t>(book.GetItemCount());
    m_slots.Reset(book.GetNextId(), items);
    m_nodes.reserve(items + items / 4 + 16);
    // The links of a book lead only to its items (the book keeps them so),
    // and an item it has let go of stays readable, so links are followed
    // without asking the book each time.

    // Children are pushed last-first, so popping visits them in the order a
    // depth-first placement would, and every row lists its boxes in that
    // order.
    std::vector<Frame> stack;
    stack.push_back({root, nullptr, m_title, false, -1, root->Index(), 0, -1});
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        BookItem* x = frame.item;
        const int key = frame.proxy ? ProxyKey(frame.parent->Index()) : x->Index();
        if (SlotOf(key) >= 0) {
            continue; // every key is placed once
        }
        // An item after a chapter end opens a group of its own. A proxy box
        // belongs where it is drawn, under its jump node: were it to join its
        // target's group, that chapter's band would reach down (or up) to the
        // jump, every later chapter would be pushed below it, and a book with
        // a few such jumps would grow past any coordinate range.
        int group = frame.group;
        if (!frame.proxy && x->Parent() != nullptr &&
            x->Parent()->Action() == book::kActionContinue) {
            group = x->Index();
        }

        // The child rectangle below the reference.
        const bool wide = x->Type() == book::kItemOption;
        const ui::Rect& measure = wide ? measures.wide : measures.narrow;
        const int halfWidth = measure.right - measure.left;
        const int height = (wide ? 5 : 7) * measure.bottom;
        int centre = frame.reference.left + (frame.reference.right - frame.reference.left) / 2;
        if (frame.option >= 0) {
            centre += OptionShift(frame.parent->SelectCount(), frame.option);
        }
        ui::Rect rect;
        rect.top = frame.reference.top + kRowGap;
        rect.left = centre - halfWidth;
        rect.right = centre + halfWidth;
        rect.bottom = rect.top + height;
        Widen(rect);

        std::int64_t row = frame.row;
        int owner = frame.owner;
        if (!frame.proxy) {
            if (frame.parent != nullptr) {
                if (frame.parent->Chapter() != x->Chapter()) {
                    m_chapterStarts[x->Chapter()].push_back(x->Index());
                    row = static_cast<std::int64_t>(x->Chapter()) * kChapterRowStride;
                    m_startChapter[x->Index()] = x->Chapter();
                    m_startParentOwner[x->Index()] = frame.owner;
                    owner = x->Index();
                }
            } else {
                m_chapterStarts[0].push_back(x->Index());
            }
        }
        m_slots.Insert(key, static_cast<int>(m_nodes.size()));
        m_nodes.push_back(
            {key, rect, frame.parent != nullptr ? frame.parent->Index() : -1, group, row, owner});
        m_rows[row].push_back(key);
        if (frame.proxy) {
            continue;
        }

        const std::int64_t childRow = row + 1;
        auto push = [&](BookItem* child, bool proxy, int option) {
            if (child != nullptr) {
                stack.push_back({child, x, rect, proxy, option, group, childRow, owner});
            }
        };
        switch (x->Action()) {
        case book::kActionNext:
            push(x->Next(), false, -1);
            break;
        case book::kActionSelect:
            for (int i = x->SelectCount() - 1; i >= 0; --i) {
                push(x->Select(i), false, i);
            }
            break;
        case book::kActionJump:
            push(x->Jump(), true, -1);
            break;
        case book::kActionContinue:
            push(x->Continue(), false, -1);
            break;
        default:
            break;
        }
    }
    for (auto& [chapter, starts] : m_chapterStarts) {
        std::sort(starts.begin(), starts.end());
    }
}

void TreeLayout::ResolveRows(RowResolver resolve) {
    std::vector<ui::Rect> rects;
    for (const auto& [rowKey, keys] : m_rows) {
        if (keys.size() < 2) {
            continue;
        }
        rects.clear();
        for (int key : keys) {
            rects.push_back(m_nodes[static_cast<std::size_t>(SlotOf(key))].rect);
        }
        resolve(rects);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Node& node = m_nodes[static_cast<std::size_t>(SlotOf(keys[i]))];
            if (!(node.rect == rects[i])) {
                node.rect = rects[i];
                Widen(node.rect);
            }
        }
    }
}

// Chapter bands. For each chapter in order, the band is the union of the
// boxes of its groups; it is stacked below the previous band, and every first
// item of the next chapter moves down to the band's bottom together with
// everything after it (its later chapters included, and the proxy boxes of
// its jumps).
//
// Moving whole subtrees chapter by chapter would cost the size of the rest of
// the book per chapter. Instead: a box moves with every chapter start on its
// path from the root, so its offset is the sum of those starts' moves, and
// the sum for a start s of chapter a + 1 is just (band a bottom - s's placed
// top), since everything above s has already moved when s does. A box's
// offset at the time chapter a's band is taken counts only the starts of
// chapters up to a.
void TreeLayout::StackChapters() {
    std::unordered_map<int, int> offsetOf; // chapter start → its total move
    auto chapterOf = [&](int start) { return m_startChapter.at(start); };
    auto totalOf = [&](int owner) { return owner < 0 ? 0 : offsetOf.at(owner); };
    // The offset a box owned by `owner` has once chapters up to `chapter`
    // have been stacked.
    auto offsetAt = [&](int owner, int chapter) {
        while (owner >= 0 && chapterOf(owner) > chapter) {
            owner = m_startParentOwner.at(owner);
        }
        return totalOf(owner);
    };

    std::unordered_map<int, std::vector<int>> members; // group key → slots
    for (std::size_t slot = 0; slot < m_nodes.size(); ++slot) {
        members[m_nodes[slot].group].push_back(static_cast<int>(slot));
    }

    for (const auto& [chapter, starts] : m_chapterStarts) {
        for (int start : starts) {
            if (m_startChapter.contains(start) && !offsetOf.contains(start)) {
                offsetOf[start] = totalOf(m_startParentOwner.at(start)); // nothing stacked it
            }
        }
        std::optional<ui::Rect> band;
        for (int group : starts) {
            const auto found = members.find(group);
            if (found == members.end()) {
                continue;
            }
            for (int slot : found->second) {
                const Node& node = m_nodes[static_cast<std::size_t>(slot)];
                Unite(band, Shifted(node.rect, offsetAt(node.owner, chapter)));
            }
        }
        const ui::Rect stacked = Stack(band.value_or(ui::Rect{}), chapter, m_bands);
        m_bands[chapter] = stacked;
        const auto nextStarts = m_chapterStarts.find(chapter + 1);
        if (nextStarts != m_chapterStarts.end()) {
            for (int start : nextStarts->second) {
                offsetOf[start] =
                    stacked.bottom - m_nodes[static_cast<std::size_t>(SlotOf(start))].rect.top;
            }
        }
    }
    for (Node& node : m_nodes) {
        if (node.owner >= 0) {
            node.rect = Shifted(node.rect, offsetOf.at(node.owner));
        }
    }
}

void TreeLayout::StackChaptersLiterally(const book::CBook& book) {
    for (const auto& [chapter, starts] : m_chapterStarts) {
        std::optional<ui::Rect> band;
        for (const Node& node : m_nodes) {
            if (std::binary_search(starts.begin(), starts.end(), node.group)) {
                Unite(band, node.rect);
            }
        }
        const ui::Rect stacked = Stack(band.value_or(ui::Rect{}), chapter, m_bands);
        m_bands[chapter] = stacked;
        const auto nextStarts = m_chapterStarts.find(chapter + 1);
        if (nextStarts == m_chapterStarts.end()) {
            continue;
        }
        for (int start : nextStarts->second) {
            const int dy =
                stacked.bottom - m_nodes[static_cast<std::size_t>(SlotOf(start))].rect.top;
            std::vector<const book::BookItem*> pending{book.FindItem(start)};
            std::unordered_set<const book::BookItem*> seen;
            auto move = [&](int key) {
                const int slot = SlotOf(key);
                if (slot >= 0) {
                    m_nodes[static_cast<std::size_t>(slot)].rect =
                        Shifted(m_nodes[static_cast<std::size_t>(slot)].rect, dy);
                }
            };
            while (!pending.empty()) {
                const book::BookItem* item = pending.back();
                pending.pop_back();
                if (item == nullptr || !book.Contains(item) || !seen.insert(item).second) {
                    continue;
                }
                move(item->Index());
                switch (item->Action()) {
                case book::kActionNext:
                    pending.push_back(item->Next());
                    break;
                case book::kActionSelect:
                    for (int i = 0; i < item->SelectCount(); ++i) {
                        pending.push_back(item->Select(i));
                    }
                    break;
                case book::kActionJump:
                    if (item->Jump() != nullptr) {
                        move(ProxyKey(item->Index()));
                    }
                    break;
                case book::kActionContinue:
                    pending.push_back(item->Continue());
                    break;
                default:
                    break;
                }
            }
        }
    }
}

} // namespace editor
