// The version note written into this test program, read back as the about box reads it.
#include "platform/Version.h"

#include "editor/VersionInfo.h"

#include <gtest/gtest.h>
#include <string>

namespace gravelmor::editor {
namespace {

TEST(VersionInfoTest, ReadsTheVersionAndNoticeTheBuildWrote) {
    VersionInfo info;
    ASSERT_TRUE(info.hasVersionInformation());
    char version[VersionInfo::TextSize];
    char notice[VersionInfo::TextSize];
    info.fileVersion(version);
    info.legalNotice(notice);
    EXPECT_STREQ(version, GRAVELMOR_VERSION_TEXT);
    EXPECT_NE(std::string(notice).find("Copyright"), std::string::npos) << notice;
}

TEST(VersionInfoTest, AnEntryThatIsNotThereIsEmpty) {
    auto info = platform::readModuleVersionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->query("ProductVersion"), "");
    EXPECT_EQ(info->query(""), "");
    // A prefix of an entry's name is not the entry.
    EXPECT_EQ(info->query("File"), "");
}

} // namespace
} // namespace gravelmor::editor
