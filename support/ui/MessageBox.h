#pragma once

#include <optional>
#include <string_view>

namespace ui {

enum class Icon { None, Error, Question, Warning, Information };

// The button sets a message box offers.
enum class Buttons { Ok, OkCancel, YesNo };

// What the author pressed. The values are those of the platform's dialog
// result codes, so they can travel as plain ints.
enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// A modal message box: caption, icon, text and buttons. The GUI shows a real
// one; headless hosts answer from a script.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows the box and waits for the author. A box with only OK returns Ok.
    // `defaultAnswer` names the button that Enter presses; without it the
    // first button is the default. Implementations repeat the same default.
    virtual Answer Show(std::string_view text, std::string_view caption, Icon icon, Buttons buttons,
                        std::optional<Answer> defaultAnswer = std::nullopt) = 0;
};

} // namespace ui
