/*
 * Fills a bitmap table from resources registered for the whole suite and checks what it returns
 * for ids that are present, absent or out of range. Loading by range gives a table without gaps,
 * while loading by list spans from the lowest id to the highest and leaves holes between. Further
 * tests cover reference counts on release and ids with no resource behind them. A separate test
 * reads version texts from a program that has none.
 */
#include "editor/BitmapTable.h"

#include "editor/VersionInfo.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Image.h"

#include <gtest/gtest.h>
#include <vector>

namespace gravelmor::editor {
namespace {

using platform::raster::Image;

// Bitmaps 1000 to 1009 of this test, each (10 + k) x (20 + k).
class BitmapTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int k = 0; k < 10; ++k) {
            // Each size differs from the others, so a lookup that returned the wrong bitmap would
            // show in its width and height.
            platform::headless::registerBitmap(1000 + k, Image(10 + k, 20 + k, 0x102030));
        }
    }
    static void TearDownTestSuite() {
        for (int k = 0; k < 10; ++k) {
            platform::headless::unregisterBitmap(1000 + k);
        }
    }
};

TEST_F(BitmapTableTest, RangeHasNoHolesAndItsDefault) {
    BitmapTable table;
    EXPECT_EQ(table.loadRange(1000, 10, 1000), 0);
    EXPECT_EQ(table.firstId(), 1000);
    EXPECT_EQ(table.count(), 10);
    EXPECT_EQ(table.defaultId(), 1000);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(table.idAt(k), 1000 + k);
        ASSERT_NE(table.get(1000 + k), nullptr);
        EXPECT_EQ(table.get(1000 + k)->getResourceId(), 1000 + k);
        EXPECT_EQ(table.widthOf(1000 + k), 10 + k);
        EXPECT_EQ(table.heightOf(1000 + k), 20 + k);
    }
    EXPECT_EQ(table.getDefault(), table.get(1000));
    // -1 makes the first id the default.
    table.loadRange(1003, 2, -1);
    EXPECT_EQ(table.defaultId(), 1003);
}

TEST_F(BitmapTableTest, ListLeavesHolesBetweenItsIds) {
    BitmapTable table;
    // Deliberately unsorted. The table runs from 1000 to 1005, six entries with three holes, and
    // the default is the lowest id, not the first one listed.
    const int ids[] = {1005, 1000, 1002};
    EXPECT_EQ(table.loadList(ids, 3, -1), 0);
    EXPECT_EQ(table.firstId(), 1000);
    EXPECT_EQ(table.count(), 6);
    EXPECT_EQ(table.defaultId(), 1000);
    const std::vector<int> expected = {1000, -1, 1002, -1, -1, 1005};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(table.idAt(k), expected[k]) << k;
        EXPECT_EQ(table.get(1000 + k) != nullptr, expected[k] != -1) << k;
    }
    EXPECT_EQ(table.widthOf(1001), 0);
    EXPECT_EQ(table.heightOf(1003), 0);
}

TEST_F(BitmapTableTest, OutsideTheTableIsNothing) {
    BitmapTable table;
    EXPECT_EQ(table.get(1000), nullptr);
    EXPECT_EQ(table.getDefault(), nullptr);
    table.loadRange(1000, 3, 1000);
    // One below the table, one past its end, -1 and the two extremes of int. For the lowest int,
    // subtracting the first id would overflow, so the range check cannot rely on that difference.
    for (int id : {999, 1003, -1, 0x7FFFFFFF, static_cast<int>(0x80000000)}) {
        EXPECT_EQ(table.get(id), nullptr) << id;
        EXPECT_EQ(table.widthOf(id), 0) << id;
        EXPECT_EQ(table.heightOf(id), 0) << id;
    }
}

TEST_F(BitmapTableTest, EmptyAndRepeatedLists) {
    BitmapTable table;
    table.loadList(nullptr, 0, -1);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.get(1000), nullptr);
    // A repeated id holds the walk's pointer back: the entries after it stay holes.
    const int repeated[] = {1000, 1000, 1002};
    table.loadList(repeated, 3, -1);
    // The count is the span 1002 - 1000 + 1, whatever the number of entries filled.
    EXPECT_EQ(table.count(), 3);
    EXPECT_NE(table.get(1000), nullptr);
    EXPECT_EQ(table.get(1001), nullptr);
    EXPECT_EQ(table.get(1002), nullptr);
}

TEST_F(BitmapTableTest, ReleaseLetsGoButAHolderKeepsItsBitmap) {
    BitmapTable table;
    table.loadRange(1000, 2, 1000);
    gui::Bitmap* held = table.get(1001);
    // The table holds one reference and this adds a second. After release the test's own is the
    // last, so the bitmap can still be read until forget, and not after it.
    held->remember();
    EXPECT_EQ(held->getReferenceCount(), 2);
    table.release();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.get(1001), nullptr);
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_EQ(held->getWidth(), 11);
    held->forget();
}

TEST_F(BitmapTableTest, AMissingResourceIsAnEmptyBitmap) {
    BitmapTable table;
    table.loadRange(2990, 2, -1);
    // Unlike a hole, an id that was loaded without a resource gives a bitmap object, so a null
    // check does not detect it; its size of zero does.
    ASSERT_NE(table.get(2990), nullptr);
    EXPECT_EQ(table.widthOf(2990), 0);
    EXPECT_EQ(table.heightOf(2991), 0);
}

// This test program carries no version information: both texts are empty (and the buffers
// are written, not left as they were).
TEST(VersionInfoTest, WithoutVersionInformationBothTextsAreEmpty) {
    VersionInfo info;
    EXPECT_FALSE(info.hasVersionInformation());
    char version[VersionInfo::TextSize] = "stale";
    char notice[VersionInfo::TextSize] = "stale";
    info.fileVersion(version);
    info.legalNotice(notice);
    EXPECT_STREQ(version, "");
    EXPECT_STREQ(notice, "");
}

} // namespace
} // namespace gravelmor::editor
