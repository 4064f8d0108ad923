/*
 * Checks that headless message boxes go into one shared list in call order, with a null text or
 * caption kept as an empty string. The list outlives a test, so it is cleared at both ends.
 */
#include "platform/MessageBox.h"

#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

namespace gravelmor::platform {
namespace {

TEST(MessageBox, HeadlessRecordsEveryBoxInOrder) {
    headless::clearShownMessageBoxes();
    showMessageBox("first text", "Assertion");
    showMessageBox(nullptr, nullptr);
    const auto& shown = headless::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first text");
    EXPECT_EQ(shown[0].caption, "Assertion");
    EXPECT_EQ(shown[1].text, "");
    EXPECT_EQ(shown[1].caption, "");
    headless::clearShownMessageBoxes();
    EXPECT_TRUE(headless::shownMessageBoxes().empty());
}

} // namespace
} // namespace gravelmor::platform
