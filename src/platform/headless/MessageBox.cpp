#include "platform/MessageBox.h"

#include "platform/headless/Headless.h"

#include <cstdio>

namespace gravelmor::platform {

namespace {
std::vector<headless::ShownMessageBox>& shown() {
    static std::vector<headless::ShownMessageBox> boxes;
    return boxes;
}
} // namespace

void showMessageBox(const char* text, const char* caption) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    shown().push_back({t, c});
    // Nobody can press OK here; the text must still reach whoever runs the binary.
    std::fprintf(stderr, "%s: %s\n", c, t);
}

namespace headless {
const std::vector<ShownMessageBox>& shownMessageBoxes() {
    return shown();
}
void clearShownMessageBoxes() {
    shown().clear();
}
} // namespace headless

} // namespace gravelmor::platform
