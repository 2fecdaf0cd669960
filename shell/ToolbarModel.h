#pragma once

#include "support/ui/Rect.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// One picture button of the band under the menu.
struct ToolbarButton {
    int gap = 0; // added to the running x position before the button
    int iconWidth = 32;
    int iconHeight = 32;
    int width = 64;
    int height = 32;
    bool disabled = false;
    bool checked = false;
    bool inFlow = true; // false: right-aligned on the band's right edge
    int command = 0;
    std::string caption;
    // Resource archive entries: normal, hover, disabled, checked.
    std::array<std::string, 4> pictures;
    int badge = 0;      // unread count drawn on the button; 0: none
    ui::Rect rectangle; // where the last layout put it
};

// The red count on a button, in the band's coordinates (half pixels).
struct ToolbarBadge {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::string text;
};

// The toolbar's buttons and the rules for laying them out, choosing their
// pictures and finding the one under the mouse. Drawing is the widget's; this
// holds everything it decides, so the rules are testable without a screen.
class ToolbarModel {
public:
    static constexpr int kTop = 10;
    // Hit testing reaches this far below a button, over its caption.
    static constexpr int kCaptionReach = 20;
    static constexpr int kMessagesCommand = 32911;

    enum Picture { kNormal = 0, kHover = 1, kDisabled = 2, kChecked = 3 };

    // The fourteen buttons in display order, the last one the right-aligned
    // customer-service button captioned "客服QQ：" + `supportNumber`.
    explicit ToolbarModel(const std::string& supportNumber);

    // The four entry names of a picture base name, in Picture order.
    static std::array<std::string, 4> PicturesOf(const std::string& baseName);

    const std::vector<ToolbarButton>& Buttons() const { return m_buttons; }
    // The first button with that command; null when there is none.
    const ToolbarButton* Find(int command) const;

    // Each returns true when a button changed (the caller repaints).
    bool EnableButton(int command, bool enabled);
    bool CheckButton(int command, bool checked);
    bool SetButtonCaption(int command, const std::string& caption);
    bool SetButtonPictures(int command, const std::string& baseName);
    // The badge of the messages button; negative counts show nothing.
    bool SetBadge(int count);

    // Places every button for a band `clientWidth` pixels wide.
    void Layout(int clientWidth);
    // The index of the first button whose rectangle, extended downwards over
    // its caption, holds the point; -1 for none.
    int HitTest(int x, int y) const;

    int Hovered() const { return m_hovered; }
    // True when the hovered button changed.
    bool SetHovered(int index);

    // Which picture a button shows now: disabled before checked before
    // hovered before normal.
    Picture PictureOf(int index) const;
    // The badge mark of a button; none while its count is below 1.
    std::optional<ToolbarBadge> BadgeOf(int index) const;

private:
    std::vector<ToolbarButton> m_buttons;
    int m_hovered = -1;
};

} // namespace shell
