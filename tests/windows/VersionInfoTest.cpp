// The about box's version texts as the editor reads them from the version resource of the
// module that holds it: here the test program, which carries the project's resource.
#include "editor/VersionInfo.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(VersionInfoTest, ReadsTheResourceInItsFirstTranslation) {
    gravelmor::editor::VersionInfo info;
    ASSERT_TRUE(info.hasVersionInformation());
    char version[gravelmor::editor::VersionInfo::TextSize];
    char notice[gravelmor::editor::VersionInfo::TextSize];
    info.fileVersion(version);
    info.legalNotice(notice);
    EXPECT_STREQ(version, GRAVELMOR_VERSION_TEXT);
    EXPECT_STREQ(notice, GRAVELMOR_NOTICE_TEXT);
}

} // namespace
