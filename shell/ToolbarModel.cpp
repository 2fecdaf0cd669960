/*
 * Builds the toolbar's buttons from a fixed table plus a right-aligned support button, keeps their
 * state, places them in a row and decides which picture and badge each shows. The setters share
 * ChangeEach, which changes every button carrying the command and reports whether any of them
 * changed. HitTest and BadgeOf read the rectangles stored by the last Layout, so Layout must run
 * first for their answers to mean anything.
 */
#include "shell/ToolbarModel.h"

namespace shell {

namespace {

// One table row: the caption, the command, the picture base name, the gap added before the button
// and its width.
struct ButtonSpec {
    const char* caption;
    int command;
    const char* baseName;
    int gap;
    int width;
};

// The buttons overlap by their negative gaps: their pictures are narrower
// than their rectangles, so the row reads as evenly spaced.
constexpr ButtonSpec kButtons[] = {
    {"新建", 57600, "images/toolbar/xinjian", 10, 64},
    {"打开", 57601, "images/toolbar/dakai", -10, 64},
    {"居中", 32918, "images/toolbar/center", -10, 64},
    {"居左", 32919, "images/toolbar/left", -10, 64},
    {"首行缩进", 32924, "images/toolbar/kong2ge", 0, 64},
    {"首行对齐", 32925, "images/toolbar/bukongge", 0, 64},
    {"详情", 32866, "images/toolbar/xiangqing", -10, 64},
    {"大纲", 32967, "images/toolbar/dagang", -10, 64},
    {"预览", 32873, "images/toolbar/yulan", -10, 64},
    {"发布", 32815, "images/toolbar/shenhe", -10, 64},
    {"审核自查", 32915, "images/toolbar/fengmian", 0, 64},
    {"申请签约", 32964, "images/toolbar/shenqingqianyue", 0, 64},
    {"我的消息", ToolbarModel::kMessagesCommand, "images/toolbar/wdxx", 0, 64},
};

constexpr int kSupportCommand = 32908;
constexpr int kSupportWidth = 120;
constexpr double kBadgeOverlap = 7.5;
constexpr double kBadgeHeight = 15;
constexpr double kWideBadgeWidth = 22.5;

} // namespace

ToolbarModel::ToolbarModel(const std::string& supportNumber) {
    // Table buttons keep the default height and icon size; each gets its four picture names from
    // its base name.
    for (const ButtonSpec& spec : kButtons) {
        ToolbarButton button;
        button.gap = spec.gap;
        button.width = spec.width;
        button.command = spec.command;
        button.caption = spec.caption;
        button.pictures = PicturesOf(spec.baseName);
        m_buttons.push_back(std::move(button));
    }
    ToolbarButton support;
    support.width = kSupportWidth;
    // Being out of the flow, the button is pinned by Layout to the band's right edge and does not
    // advance the running x.
    support.inFlow = false;
    support.command = kSupportCommand;
    support.caption = "客服QQ：" + supportNumber;
    support.pictures = PicturesOf("images/toolbar/kefutouxiang");
    m_buttons.push_back(std::move(support));
}

std::array<std::string, 4> ToolbarModel::PicturesOf(const std::string& baseName) {
    // The order matches the Picture enum, so pictures[kHover] is the hover file: "a/b" gives
    // "a/b_normal.png", "a/b_hover.png", "a/b_disable.png" and "a/b_checked.png".
    return {baseName + "_normal.png", baseName + "_hover.png", baseName + "_disable.png",
            baseName + "_checked.png"};
}

const ToolbarButton* ToolbarModel::Find(int command) const {
    for (const ToolbarButton& button : m_buttons) {
        if (button.command == command) {
            return &button;
        }
    }
    return nullptr;
}

namespace {

// Applies `change` to every button with the command; true when any changed.
template <typename Change>
bool ChangeEach(std::vector<ToolbarButton>& buttons, int command, Change change) {
    bool changed = false;
    for (ToolbarButton& button : buttons) {
        if (button.command == command) {
            // The change is called before the ||, so every matching button is updated, even after
            // an earlier one has already changed.
            changed = change(button) || changed;
        }
    }
    return changed;
}

} // namespace

bool ToolbarModel::EnableButton(int command, bool enabled) {
    return ChangeEach(m_buttons, command, [enabled](ToolbarButton& button) {
        // The state changes when disabled equals enabled: enabling a disabled button (true and
        // true) counts as a change.
        const bool changed = button.disabled == enabled;
        button.disabled = !enabled;
        return changed;
    });
}

bool ToolbarModel::CheckButton(int command, bool checked) {
    return ChangeEach(m_buttons, command, [checked](ToolbarButton& button) {
        const bool changed = button.checked != checked;
        button.checked = checked;
        return changed;
    });
}

bool ToolbarModel::SetButtonCaption(int command, const std::string& caption) {
    return ChangeEach(m_buttons, command, [&caption](ToolbarButton& button) {
        const bool changed = button.caption != caption;
        button.caption = caption;
        return changed;
    });
}

bool ToolbarModel::SetButtonPictures(int command, const std::string& baseName) {
    const std::array<std::string, 4> pictures = PicturesOf(baseName);
    return ChangeEach(m_buttons, command, [&pictures](ToolbarButton& button) {
        const bool changed = button.pictures != pictures;
        button.pictures = pictures;
        return changed;
    });
}

bool ToolbarModel::SetBadge(int count) {
    // A negative count becomes 0, which BadgeOf shows as no badge.
    const int shown = count < 0 ? 0 : count;
    return ChangeEach(m_buttons, kMessagesCommand, [shown](ToolbarButton& button) {
        const bool changed = button.badge != shown;
        button.badge = shown;
        return changed;
    });
}

void ToolbarModel::Layout(int clientWidth) {
    int x = 0;
    for (ToolbarButton& button : m_buttons) {
        // The gap is added for every button: the first, with gap 10 and width 64, spans 10 to 74,
        // and the next, with gap -10, starts at 64.
        x += button.gap;
        if (button.inFlow) {
            button.rectangle = {x, kTop, x + button.width, kTop + button.height};
            x += button.width;
        } else {
            // In a band 800 wide, a button 120 wide spans 680 to 800.
            button.rectangle = {clientWidth - button.width, kTop, clientWidth,
                                kTop + button.height};
        }
    }
}

int ToolbarModel::HitTest(int x, int y) const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const ui::Rect& r = m_buttons[i].rectangle;
        // Negative gaps make neighbouring rectangles overlap, and the first match in list order
        // wins, so the shared strip belongs to the earlier button.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom + kCaptionReach) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ToolbarModel::SetHovered(int index) {
    // An index out of range clears the hover to -1; the change is reported only when the value
    // differs.
    const int hovered = index >= 0 && index < static_cast<int>(m_buttons.size()) ? index : -1;
    const bool changed = hovered != m_hovered;
    m_hovered = hovered;
    return changed;
}

ToolbarModel::Picture ToolbarModel::PictureOf(int index) const {
    // at() throws for an index outside the list instead of reading past it.
    const ToolbarButton& button = m_buttons.at(static_cast<std::size_t>(index));
    if (button.disabled) {
        return kDisabled;
    }
    if (button.checked) {
        return kChecked;
    }
    return index == m_hovered ? kHover : kNormal;
}

std::optional<ToolbarBadge> ToolbarModel::BadgeOf(int index) const {
    const ToolbarButton& button = m_buttons.at(static_cast<std::size_t>(index));
    if (button.badge < 1) {
        return std::nullopt;
    }
    // The picture's top right corner: the picture is centred in the
    // rectangle, at its top.
    const double pictureRight =
        button.rectangle.left + (button.width - button.iconWidth) / 2.0 + button.iconWidth;
    ToolbarBadge badge;
    // With left 10, width 64 and icon 32, the picture's right edge is 10 + 16 + 32 = 58, so the
    // badge starts at 50.5, and at 2.5 from the top when the top is 10.
    badge.left = pictureRight - kBadgeOverlap;
    badge.top = button.rectangle.top - kBadgeOverlap;
    badge.height = kBadgeHeight;
    // Counts from 1 to 99 get a square badge with the number; 100 and more get a wider one reading
    // "99+".
    if (button.badge < 100) {
        badge.width = kBadgeHeight;
        badge.text = std::to_string(button.badge);
    } else {
        badge.width = kWideBadgeWidth;
        badge.text = "99+";
    }
    return badge;
}

} // namespace shell
