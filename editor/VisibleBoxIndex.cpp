/*
 * Files the tree's boxes, chapter bands and quick-add bars into horizontal stripes of equal
 * height, so that a query over a vertical range looks only at the stripes the range crosses.
 * Rebuild measures the vertical extent of all boxes, labels included, and picks the stripe height.
 * It then files each box key into every stripe its drawn box meets and each chapter into the
 * stripes its drawn band meets, and lists the connectors too long to be found by nearness.
 * IndexBars must follow Rebuild, since it sizes its stripes from the box stripes. The three range
 * queries map [top, bottom) to stripes and merge the lists found there.
 */
#include "editor/VisibleBoxIndex.h"

#include <algorithm>
#include <cstdlib>

namespace editor {

// Leaves the stripe height and origin as they were; with no stripes, every query returns nothing.
void VisibleBoxIndex::Clear() {
    m_stripes.clear();
    m_bandStripes.clear();
    m_barStripes.clear();
    m_barAnchors.clear();
    m_longConnectors.clear();
}

void VisibleBoxIndex::Rebuild(const TreeLayout& layout) {
    Clear();
    const std::vector<int>& keys = layout.SortedKeys();
    if (keys.empty()) {
        return;
    }
    // The extent starts at the first box found, and every later box can only widen it.
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    bool first = true;
    for (int key : keys) {
        const ui::Rect* r = layout.FindBox(key);
        if (!r) {
            continue;
        }
        // The top is the label's top, not the rectangle's, so a label above the topmost box still
        // falls inside stripe 0.
        if (first || r->top - kLabelRaise < top) {
            top = std::int64_t{r->top} - kLabelRaise;
        }
        if (first || r->bottom > bottom) {
            bottom = r->bottom;
        }
        first = false;
    }
    // Stripes are at least 256 px, and taller when needed to keep their count near 2^20. A 1000 px
    // tree gives max(256, 0 + 1) = 256 and 1000 / 256 + 1 = 4 stripes. A 300,000,000 px tree gives
    // 300000000 / 1048576 + 1 = 287 px stripes.
    constexpr std::int64_t kMaxStripes = 1 << 20;
    m_stripeTop = top;
    m_stripe = std::max<std::int64_t>(256, (bottom - top) / kMaxStripes + 1);
    m_stripes.resize(static_cast<std::size_t>((bottom - top) / m_stripe + 1));
    // Keys are ascending, so each stripe's list stays ascending.
    for (int key : keys) {
        const ui::Rect* r = layout.FindBox(key);
        if (!r) {
            continue;
        }
        // The end is bottom - 1 because bottom is exclusive, and max keeps a zero-height box in
        // one stripe. With the origin at 0, a rectangle from 512 to 768 draws from 500 and so
        // fills stripes 500 / 256 = 1 through 767 / 256 = 2.
        const std::int64_t from = (std::int64_t{r->top} - kLabelRaise - top) / m_stripe;
        const std::int64_t to = std::max(from, (std::int64_t{r->bottom} - 1 - top) / m_stripe);
        for (std::int64_t s = from; s <= to; ++s) {
            m_stripes[static_cast<std::size_t>(s)].push_back(key);
        }
    }
    // A chapter end's line down to the next chapter's first box may run
    // through many screens with both ends out of view.
    for (int key : keys) {
        // A negative parent means the key has no parent box and so no connector. The gap runs from
        // the parent's bottom to the child's label top, and abs counts a child drawn above its
        // parent too.
        const int parent = layout.ParentOf(key);
        const ui::Rect* child = layout.FindBox(key);
        const ui::Rect* from = parent >= 0 ? layout.FindBox(parent) : nullptr;
        if (child && from &&
            std::abs(std::int64_t{child->top} - kLabelRaise - from->bottom) > kNearConnector) {
            m_longConnectors.push_back(key);
        }
    }
    // Bands are shifted up to where they are drawn. StripeSpan clamps a band outside the boxes'
    // extent into the first or last stripe.
    m_bandStripes.resize(m_stripes.size());
    for (const auto& [chapter, band] : layout.ChapterBands()) {
        const auto [from, to] =
            StripeSpan(std::int64_t{band.top} - kBandRaise, std::int64_t{band.bottom} - kBandRaise);
        for (std::size_t s = from; s <= to; ++s) {
            m_bandStripes[s].push_back(chapter);
        }
    }
}

// The range maps to the stripes of top and of bottom - 1, both clamped into the index, with to
// held at least at from so the span always holds one stripe. With the origin at -12 and 256 px
// stripes, [500, 800) gives 512 / 256 = 2 through 787 / 256 = 3.
std::pair<std::size_t, std::size_t> VisibleBoxIndex::StripeSpan(std::int64_t top,
                                                                std::int64_t bottom) const {
    const std::int64_t last = static_cast<std::int64_t>(m_stripes.size()) - 1;
    const std::int64_t from =
        std::clamp<std::int64_t>(top < m_stripeTop ? 0 : (top - m_stripeTop) / m_stripe, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(
        bottom - 1 < m_stripeTop ? 0 : (bottom - 1 - m_stripeTop) / m_stripe, from, last);
    return {static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
}

void VisibleBoxIndex::IndexBars(const std::vector<int>& anchors) {
    m_barAnchors.clear();
    // Sized like the box stripes even when those are empty, so BarsInRange's empty check also
    // covers a layout with no boxes.
    m_barStripes.assign(m_stripes.size(), {});
    if (m_stripes.empty()) {
        return;
    }
    m_barAnchors = anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // A one-pixel range gives the anchor's own stripe. Positions are filed rather than
        // anchors, so results name bars by their index in `anchors`.
        const std::size_t s = StripeSpan(anchors[i], std::int64_t{anchors[i]} + 1).first;
        m_barStripes[s].push_back(i);
    }
}

std::vector<std::size_t> VisibleBoxIndex::BarsInRange(int top, int bottom) const {
    std::vector<std::size_t> bars;
    if (m_barStripes.empty() || bottom <= top) {
        return bars;
    }
    const auto [from, to] = StripeSpan(top, bottom);
    for (std::size_t s = from; s <= to; ++s) {
        for (std::size_t i : m_barStripes[s]) {
            // Stripes are coarse, so each bar is kept only when its exact anchor lies in the
            // range.
            if (m_barAnchors[i] >= top && m_barAnchors[i] < bottom) {
                bars.push_back(i);
            }
        }
    }
    // Stripe order follows the anchors, not the bar indices, so the result is sorted to make it
    // ascending.
    std::sort(bars.begin(), bars.end());
    return bars;
}

std::vector<int> VisibleBoxIndex::KeysInRange(int top, int bottom) const {
    std::vector<int> keys;
    if (m_stripes.empty() || bottom <= top) {
        return keys;
    }
    const std::int64_t last = static_cast<std::int64_t>(m_stripes.size()) - 1;
    const std::int64_t first = std::int64_t{top} - m_stripeTop;
    const std::int64_t final = std::int64_t{bottom} - 1 - m_stripeTop;
    // A range wholly above the origin or below the last stripe's end returns nothing, unlike
    // StripeSpan, which would clamp it to an end stripe.
    if (final < 0 || first >= (last + 1) * m_stripe) {
        return keys;
    }
    const std::int64_t from = std::clamp<std::int64_t>(first < 0 ? 0 : first / m_stripe, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(final / m_stripe, 0, last);
    for (std::int64_t s = from; s <= to; ++s) {
        const auto& stripe = m_stripes[static_cast<std::size_t>(s)];
        keys.insert(keys.end(), stripe.begin(), stripe.end());
    }
    // One stripe's list is already ascending and unique. Merging several stripes can repeat a box
    // that spans them, so only then are the keys sorted and deduplicated.
    if (from != to) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    return keys;
}

std::vector<int> VisibleBoxIndex::ChaptersInRange(std::int64_t top, std::int64_t bottom) const {
    std::vector<int> chapters;
    if (m_bandStripes.empty() || bottom <= top) {
        return chapters;
    }
    const auto [from, to] = StripeSpan(top, bottom);
    for (std::size_t s = from; s <= to; ++s) {
        chapters.insert(chapters.end(), m_bandStripes[s].begin(), m_bandStripes[s].end());
    }
    // A band spanning several stripes appears in each of them, so the merged list is deduplicated.
    std::sort(chapters.begin(), chapters.end());
    chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    return chapters;
}

} // namespace editor
