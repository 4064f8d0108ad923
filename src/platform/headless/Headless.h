#pragma once

#include <string>
#include <vector>

// Controls of the headless backend, for tests and for tools that render without a display.
namespace gravelmor::platform::headless {

struct ShownMessageBox {
    std::string text;
    std::string caption;
};

// Every message box shown since the last clear, oldest first.
const std::vector<ShownMessageBox>& shownMessageBoxes();
void clearShownMessageBoxes();

} // namespace gravelmor::platform::headless
