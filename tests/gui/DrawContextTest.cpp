/*
 * Pins down which pixels and device settings result from drawing through a DrawContext. A typical
 * test makes a PaintTarget, draws on its device in an inner scope so that the context is gone
 * before the result is read, and then inspects single pixels, the painted box or the painted
 * count. The state tests look at the device itself, partly while the context is alive, because its
 * destructor puts the earlier pen, brush and font back. Expected values mostly come from tables of
 * cases.
 */
#include "gui/DrawContext.h"

#include "TestWindow.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace gravelmor::gui {
namespace {

using test::PaintTarget;

constexpr Color Outline{200, 100, 50, 77}; // the reserved byte must not reach the device
constexpr Color Inside{10, 220, 30, 0};

// One combination of outline, fill and offset. The name labels failures and also becomes part of
// the test's name.
struct RectCase {
    const char* name;
    Point offset;
    bool outline;
    bool fill;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RectCase; without it a failure would show the raw bytes of the case.
void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.name;
}

class RectEdges : public ::testing::TestWithParam<RectCase> {};

// drawRect and fillRect of (10, 10, 20, 20): the outline on columns and rows 10 and 20, the fill
// on 11..19, nothing else; together every pixel of the square once.
TEST_P(RectEdges, PaintExactlyTheStatedPixels) {
    const RectCase c = GetParam();
    PaintTarget target(40, 40);
    {
        DrawContext context(nullptr, target.device(), target.window());
        context.setOffset(c.offset);
        context.setFrameColor(Outline);
        context.setFillColor(Inside);
        // The order of the two calls does not matter, as outline and fill share no pixel: 40 for
        // the outline and 9 x 9 = 81 for the fill make up the 121 of the 11 x 11 square.
        if (c.fill) {
            context.fillRect({10, 10, 20, 20});
        }
        if (c.outline) {
            context.drawRect({10, 10, 20, 20});
        }
    }
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Taking the offset off again gives the coordinates used in the calls. With (-4, -2)
            // the pixel (6, 8) becomes (10, 10), the outline's corner.
            const int h = x - c.offset.h;
            const int v = y - c.offset.v;
            const bool onOutline = ((h == 10 || h == 20) && v >= 10 && v <= 20) ||
                                   ((v == 10 || v == 20) && h >= 10 && h <= 20);
            const bool inFill = h >= 11 && h <= 19 && v >= 11 && v <= 19;
            // Pixel (0, 0) can stand for the background because no case reaches it; the nearest
            // one starts at (6, 8).
            platform::ColorRef expected = target.pixel(0, 0); // background
            if (c.outline && onOutline) {
                expected = toColorRef(Outline);
            } else if (c.fill && inFill) {
                expected = toColorRef(Inside);
            }
            ASSERT_EQ(target.pixel(x, y), expected) << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrawContext, RectEdges,
    ::testing::Values(RectCase{"outline", {0, 0}, true, false},
                      RectCase{"fill", {0, 0}, false, true}, RectCase{"both", {0, 0}, true, true},
                      RectCase{"both with offset", {3, 5}, true, true},
                      RectCase{"both with negative offset", {-4, -2}, true, true}),
    [](const ::testing::TestParamInfo<RectCase>& tested) {
        // Test names may hold only letters, digits and underscores, so "both with offset" becomes
        // both_with_offset. The results must stay distinct, as GoogleTest refuses duplicates. The
        // cast is needed because isalnum is undefined for negative char values.
        std::string n = tested.param.name;
        for (char& ch : n) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return n;
    });

// fillRect of an empty or reversed rectangle: the device is handed (left + 1, top + 1, right,
// bottom), and a reversed span of it covers (right, left] as on the Windows device.
TEST(DrawContextFill, EmptyAndReversedRectangles) {
    struct FillCase {
        Rect r;
        platform::DeviceRect box; // painted, right and bottom exclusive; all zero for nothing
        int count;
    };
    // For {5, 5, 4, 8} the device gets (6, 6, 4, 8): the reversed columns (4, 6] are 5 and 6, the
    // rows are 6 and 7, which makes four pixels. {5, 5, 5, 5} becomes the reversed (6, 6, 5, 5)
    // and paints one pixel, while {5, 5, 6, 6} becomes (6, 6, 6, 6) and paints none.
    const std::vector<FillCase> cases = {
        {{5, 5, 6, 6}, {}, 0},
        {{5, 5, 5, 5}, {6, 6, 7, 7}, 1},
        {{5, 5, 4, 8}, {5, 6, 7, 8}, 4},
        {{8, 8, 2, 2}, {3, 3, 10, 10}, 49},
        {{5, 5, 12, 3}, {6, 4, 12, 7}, 18},
    };
    for (const FillCase& c : cases) {
        PaintTarget target(16, 16);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.fillRect(c.r);
        }
        const platform::DeviceRect box = target.paintedBox();
        const std::string name = std::to_string(c.r.left) + "," + std::to_string(c.r.top) + "," +
                                 std::to_string(c.r.right) + "," + std::to_string(c.r.bottom);
        EXPECT_EQ(box.left, c.box.left) << name;
        EXPECT_EQ(box.top, c.box.top) << name;
        EXPECT_EQ(box.right, c.box.right) << name;
        EXPECT_EQ(box.bottom, c.box.bottom) << name;
        EXPECT_EQ(target.paintedCount(), c.count) << name;
    }
}

struct LineCase {
    Point from;
    Point to;
};

// lineTo paints from the start up to but not including the end point, in every direction.
TEST(DrawContextLines, LineToLeavesItsEndPointUnpainted) {
    const std::vector<LineCase> cases = {
        {{2, 5}, {12, 5}},  {{12, 5}, {2, 5}},  {{5, 2}, {5, 14}}, {{5, 14}, {5, 2}},
        {{2, 2}, {12, 12}}, {{12, 12}, {2, 2}}, {{2, 3}, {13, 8}}, {{13, 2}, {3, 13}},
    };
    for (const LineCase& c : cases) {
        PaintTarget target(20, 20);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.moveTo(c.from);
            context.lineTo(c.to);
        }
        // A line paints one pixel per step along its longer axis, and without the end point the
        // count equals that axis: (2, 3) to (13, 8) has 11 pixels.
        const int expectedPixels =
            std::max(std::abs(c.to.h - c.from.h), std::abs(c.to.v - c.from.v));
        EXPECT_FALSE(target.isBackground(c.from.h, c.from.v)) << c.from.h << "," << c.from.v;
        EXPECT_TRUE(target.isBackground(c.to.h, c.to.v)) << c.to.h << "," << c.to.v;
        EXPECT_EQ(target.paintedCount(), expectedPixels);
        // No frame colour was set, so this also checks that a new context draws in white.
        EXPECT_EQ(target.pixel(c.from.h, c.from.v), toColorRef(WhiteColor));
    }
}

// Lines of slope 1/2 pass exactly half-way between two pixels at every other step; which of the
// two is painted depends on the octant, as on the Windows device. All start at (8, 8).
TEST(DrawContextLines, HalfWayStepsPickThePixelOfTheirOctant) {
    struct TieCase {
        Point delta;
        std::vector<std::pair<int, int>> pixels; // (h, v), row by row
    };
    // Towards (6, 3) the exact line is at v = 8.5 when h = 9, and row 8 is painted; towards (6,
    // -3) it is at 7.5 there, and row 7 is painted. Every tie in this table falls to the smaller
    // coordinate, so a line whose short axis grows steps late and one whose short axis shrinks
    // steps early.
    const std::vector<TieCase> cases = {
        {{6, 3}, {{8, 8}, {9, 8}, {10, 9}, {11, 9}, {12, 10}, {13, 10}}},
        {{3, 6}, {{8, 8}, {8, 9}, {9, 10}, {9, 11}, {10, 12}, {10, 13}}},
        {{-3, 6}, {{8, 8}, {7, 9}, {7, 10}, {6, 11}, {6, 12}, {5, 13}}},
        {{-6, 3}, {{7, 8}, {8, 8}, {5, 9}, {6, 9}, {3, 10}, {4, 10}}},
        {{-6, -3}, {{3, 5}, {4, 6}, {5, 6}, {6, 7}, {7, 7}, {8, 8}}},
        {{-3, -6}, {{5, 3}, {6, 4}, {6, 5}, {7, 6}, {7, 7}, {8, 8}}},
        {{3, -6}, {{10, 3}, {10, 4}, {9, 5}, {9, 6}, {8, 7}, {8, 8}}},
        {{6, -3}, {{13, 5}, {11, 6}, {12, 6}, {9, 7}, {10, 7}, {8, 8}}},
    };
    for (const TieCase& c : cases) {
        PaintTarget target(16, 16);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.moveTo({8, 8});
            context.lineTo({8 + c.delta.h, 8 + c.delta.v});
        }
        std::vector<std::pair<int, int>> painted;
        // Going row by row yields the pixels in the order the table lists them, which the
        // comparison of the two vectors needs.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (!target.isBackground(x, y)) {
                    painted.emplace_back(x, y);
                }
            }
        }
        EXPECT_EQ(painted, c.pixels) << "towards " << c.delta.h << "," << c.delta.v;
    }
}

// A polyline of n points draws what n - 1 points and one more line draw, on either side of the
// stack buffer's size.
TEST(DrawContextLines, PolylineEqualsShorterPolylinePlusOneLine) {
    for (int count : {2, 29, 30, 31, 45}) {
        std::vector<Point> points;
        for (int i = 0; i < count; ++i) {
            // The points jump about but stay within 2 to 56 across and 2 to 38 down, so the 64 x
            // 48 target holds every line in full.
            points.push_back({2 + i * 3 % 57, 2 + (i * 7) % 37});
        }
        PaintTarget whole(64, 48);
        PaintTarget split(64, 48);
        {
            DrawContext a(nullptr, whole.device(), whole.window());
            a.polyLine(points.data(), count);
            DrawContext b(nullptr, split.device(), split.window());
            // For a count of 2 this is a polyline of a single point, which has no segment, and the
            // line below does the drawing. The moveTo keeps the comparison independent of where
            // polyLine leaves the pen.
            b.polyLine(points.data(), count - 1);
            b.moveTo(points[count - 2]);
            b.lineTo(points[count - 1]);
        }
        EXPECT_EQ(whole.snapshot(), split.snapshot()) << count << " points";
        // Two blank targets would be equal as well, so something must have been painted.
        EXPECT_GT(whole.paintedCount(), 0);
    }
}

TEST(DrawContextLines, PolylineIsTranslatedByTheOffset) {
    const Point points[] = {{1, 1}, {9, 1}, {9, 6}};
    PaintTarget target(20, 20);
    {
        DrawContext context(nullptr, target.device(), target.window());
        context.setOffset({4, 3});
        context.polyLine(points, 3);
    }
    // The points land on (5, 4), (13, 4) and (13, 9). Right and bottom of the box are exclusive,
    // so the last painted column, 13, gives 14 and the last painted row, 8, gives 9.
    const platform::DeviceRect box = target.paintedBox();
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.right, 14);
    EXPECT_EQ(box.bottom, 9); // the last point (13, 9) is not painted
}

TEST(DrawContextLines, DottedPenLeavesGapsAndSolidPenDoesNot) {
    PaintTarget target(40, 8);
    {
        DrawContext context(nullptr, target.device(), target.window());
        context.setLineStyle(LineDotted);
        context.moveTo({0, 2});
        context.lineTo({30, 2});
        context.setLineStyle(LineSolid);
        context.moveTo({0, 5});
        context.lineTo({30, 5});
    }
    int dotted = 0;
    int solid = 0;
    for (int x = 0; x < 30; ++x) {
        dotted += target.isBackground(x, 2) ? 0 : 1;
        solid += target.isBackground(x, 5) ? 0 : 1;
    }
    // Here it is enough that the dotted row is neither empty nor full; the full solid row shows
    // that the return to LineSolid took effect.
    EXPECT_GT(dotted, 0);
    EXPECT_LT(dotted, 30);
    EXPECT_EQ(solid, 30);
}

// Dots of three pixels with gaps of three: every lineTo starts the pattern afresh, while a
// polyline carries it on from one segment into the next.
TEST(DrawContextLines, DotPatternRestartsWithEachLineButRunsOnThroughAPolyline) {
    const Point corner{5, 1};
    const Point end{23, 1};
    struct DotCase {
        const char* name;
        bool polyline;
        const char* row; // '#' painted, '.' not
    };
    // The first segment paints columns 0 to 4, one short of the full period of six. With lineTo a
    // new dot starts at column 5; in the polyline column 5 is the last pixel of the gap and the
    // next dot starts at 6. Column 23 is the end point and stays unpainted in both.
    for (const DotCase c : {DotCase{"two lineTo", false, "###..###...###...###...."},
                            DotCase{"polyline", true, "###...###...###...###..."}}) {
        PaintTarget target(24, 3);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.setLineStyle(LineDotted);
            if (c.polyline) {
                const Point points[] = {{0, 1}, corner, end};
                context.polyLine(points, 3);
            } else {
                context.moveTo({0, 1});
                context.lineTo(corner);
                context.lineTo(end);
            }
        }
        std::string row;
        for (int x = 0; x < 24; ++x) {
            row += target.isBackground(x, 1) ? '.' : '#';
        }
        EXPECT_EQ(row, c.row) << c.name;
    }
}

// A new context sets the device up as the toolkit expects and gives back what it found.
TEST(DrawContextState, ConstructionSetsUpTheDeviceAndDestructionRestoresIt) {
    PaintTarget target(8, 8);
    platform::Device* device = target.device();
    // These are read before the context exists, because its constructor already selects a pen and
    // a brush of its own.
    const platform::Pen pen = device->currentPen();
    const platform::Brush brush = device->currentBrush();
    const platform::Font font = device->currentFont();
    {
        DrawContext context(nullptr, device, target.window());
        EXPECT_EQ(device->backgroundMode(), platform::BackgroundMode::Transparent);
        EXPECT_EQ(device->textColor(), toColorRef(WhiteColor));
        EXPECT_EQ(device->backgroundColor(), toColorRef(BlackColor));
        EXPECT_NE(device->currentPen(), pen);
        EXPECT_NE(device->currentBrush(), brush);
        EXPECT_EQ(context.getLineStyle(), LineSolid);
        context.setFont(FontNormal);
        EXPECT_NE(device->currentFont(), font);
    }
    EXPECT_EQ(device->currentPen(), pen);
    EXPECT_EQ(device->currentBrush(), brush);
    EXPECT_EQ(device->currentFont(), font);
}

TEST(DrawContextState, FillColourIsAlsoTheTextBackground) {
    PaintTarget target(8, 8);
    DrawContext context(nullptr, target.device(), target.window());
    context.setFillColor({1, 2, 3, 99});
    EXPECT_EQ(target.device()->backgroundColor(), platform::makeColorRef(1, 2, 3));
    context.setFontColor({4, 5, 6, 99});
    EXPECT_EQ(target.device()->textColor(), platform::makeColorRef(4, 5, 6));
}

// id, size and style go into setFont; storedId and storedSize are what the getters must report
// afterwards, and the rest describes the font then selected on the device.
struct FontCase {
    int id;
    int size;
    int style;
    int storedId;
    int storedSize;
    const char* face;
    int weight;
    bool italic;
    bool underline;
    platform::FontFamily family;
    platform::FontPitch pitch;
};

TEST(DrawContextState, SetFontFollowsTheFontTable) {
    using platform::FontFamily;
    using platform::FontPitch;
    // Size 0 takes the size from the table, 13 for id 7, while any other size here replaces it.
    // Ids 9 and -1 lie outside the table and fall back to id 0 with its size 12. Id 0 is bold even
    // without StyleBold, id 7 only with it.
    const std::vector<FontCase> cases = {
        {9, 0, 0, 0, 12, "Arial", 700, false, false, FontFamily::Swiss, FontPitch::Variable},
        {-1, 0, 0, 0, 12, "Arial", 700, false, false, FontFamily::Swiss, FontPitch::Variable},
        {7, 0, StyleBold, 7, 13, "Symbol", 700, false, false, FontFamily::Decorative,
         FontPitch::Default},
        {7, 0, 0, 7, 13, "Symbol", 400, false, false, FontFamily::Decorative, FontPitch::Default},
        {3, 0, 0, 3, 12, "Arial", 400, false, false, FontFamily::Swiss, FontPitch::Variable},
        {6, 0, StyleItalic | StyleUnderline, 6, 9, "Arial", 400, true, true, FontFamily::Swiss,
         FontPitch::Variable},
        {1, 25, StyleBold, 1, 25, "Arial", 700, false, false, FontFamily::Swiss,
         FontPitch::Variable},
        {0, 20, StyleItalic, 0, 20, "Arial", 700, true, false, FontFamily::Swiss,
         FontPitch::Variable},
    };
    for (const FontCase& c : cases) {
        PaintTarget target(4, 4);
        DrawContext context(nullptr, target.device(), target.window());
        context.setFont(c.id, c.size, c.style);
        EXPECT_EQ(context.getFont(), c.storedId) << c.id;
        EXPECT_EQ(context.getFontSize(), c.storedSize) << c.id;
        const platform::FontDescription d = platform::describeFont(target.device()->currentFont());
        EXPECT_EQ(d.face, c.face) << c.id;
        // A negative height, as in a Windows font description, asks for the height of the
        // characters and not of the whole cell.
        EXPECT_EQ(d.height, -c.storedSize) << c.id;
        EXPECT_EQ(d.weight, c.weight) << c.id;
        EXPECT_EQ(d.italic, c.italic) << c.id;
        EXPECT_EQ(d.underline, c.underline) << c.id;
        EXPECT_EQ(d.family, c.family) << c.id;
        EXPECT_EQ(d.pitch, c.pitch) << c.id;
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.escapement, 0);
        EXPECT_EQ(d.orientation, 0);
        EXPECT_EQ(d.outPrecision, platform::FontOutPrecision::String);
        EXPECT_EQ(d.clipPrecision, platform::FontClipPrecision::Stroke);
    }
}

// Text layout is compared by the box the opaque background fills (the text's cell), which
// every backend paints the same way whatever its glyphs look like.
struct AlignCase {
    int alignment;
    const char* expect; // "left", "center", "right"
};

TEST(DrawContextText, AlignmentsPlaceTheTextCell) {
    const Rect r{10, 6, 110, 36};
    // The values 5 and -3 are neither centre nor right and are treated as left.
    for (const AlignCase c :
         {AlignCase{AlignLeft, "left"}, AlignCase{5, "left"}, AlignCase{-3, "left"},
          AlignCase{AlignCenter, "center"}, AlignCase{AlignRight, "right"}}) {
        PaintTarget target(130, 44);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.setFont(FontNormal);
            context.setFillColor(RedColor);
            context.setFontColor(WhiteColor);
            context.drawString("Drive 7", r, true, c.alignment);
        }
        const platform::DeviceRect box = target.paintedBox();
        const std::string where = c.expect;
        ASSERT_GT(box.right - box.left, 10) << c.alignment;
        EXPECT_GE(box.left, r.left);
        EXPECT_LE(box.right, r.right);
        // Vertically centred in every alignment.
        EXPECT_LE(std::abs((box.top + box.bottom) - (r.top + r.bottom)), 1) << c.alignment;
        if (where == "left") {
            // Left-aligned text begins at column 11, one to the right of the rectangle's edge,
            // while right-aligned text ends flush with the exclusive edge 110.
            EXPECT_EQ(box.left, r.left + 1) << c.alignment;
        } else if (where == "right") {
            EXPECT_EQ(box.right, r.right) << c.alignment;
        } else {
            EXPECT_LE(std::abs((box.left + box.right) - (r.left + r.right)), 1);
        }
        // The cell is filled with the fill colour where there is no ink.
        EXPECT_EQ(target.pixel(box.left, box.top), toColorRef(RedColor)) << c.alignment;
    }
}

TEST(DrawContextText, TransparentTextPaintsInkOnlyAndModeIsTransparentAfterwards) {
    for (bool opaque : {false, true}) {
        PaintTarget target(120, 30);
        DrawContext context(nullptr, target.device(), target.window());
        context.setFont(FontBig);
        context.setFillColor(RedColor);
        context.setFontColor(WhiteColor);
        context.drawString("Tone", {0, 0, 120, 30}, opaque, AlignCenter);
        int fillPixels = 0;
        int inkPixels = 0;
        // Only exact colours are counted, so a blended glyph edge would fall in neither sum. The
        // context is still alive here, which makes the mode checked below the one drawString
        // leaves behind.
        for (platform::ColorRef p : target.snapshot()) {
            fillPixels += p == toColorRef(RedColor) ? 1 : 0;
            inkPixels += p == toColorRef(WhiteColor) ? 1 : 0;
        }
        EXPECT_GT(inkPixels, 0) << opaque;
        if (opaque) {
            EXPECT_GT(fillPixels, inkPixels);
        } else {
            EXPECT_EQ(fillPixels, 0);
        }
        EXPECT_EQ(target.device()->backgroundMode(), platform::BackgroundMode::Transparent);
    }
}

// Labels such as "R&B" show their ampersands: the text is never read for accelerator prefixes.
TEST(DrawContextText, AmpersandsAreDrawnAsWritten) {
    auto cellWidth = [](const char* text) {
        PaintTarget target(120, 30);
        {
            DrawContext context(nullptr, target.device(), target.window());
            context.setFont(FontBig);
            context.setFillColor(RedColor);
            context.drawString(text, {0, 0, 120, 30}, true, AlignLeft);
        }
        const platform::DeviceRect box = target.paintedBox();
        return box.right - box.left;
    };
    const int one = cellWidth("&");
    ASSERT_GT(one, 2);
    // Read as a prefix, a single & would vanish and && would show just one; drawn as written, the
    // second cell is twice as wide as the first, give or take a pixel.
    EXPECT_NEAR(cellWidth("&&"), 2 * one, 1);
}

TEST(DrawContextText, TextIsClippedToItsRectangle) {
    PaintTarget target(100, 40);
    {
        DrawContext context(nullptr, target.device(), target.window());
        context.setFont(FontVeryBig);
        context.setFillColor(RedColor);
        context.drawString("a long label that cannot fit", {20, 10, 50, 25}, true, AlignLeft);
    }
    const platform::DeviceRect box = target.paintedBox();
    EXPECT_GE(box.left, 21);
    EXPECT_GE(box.top, 10);
    // The text is wider than the 29 columns from 21 to 49, so its cell is cut exactly at the
    // exclusive edge 50. Its height depends on the font, so the rows are only held within bounds.
    EXPECT_EQ(box.right, 50);
    EXPECT_LE(box.bottom, 25);
}

TEST(DrawContextText, OffsetMovesTheText) {
    PaintTarget plain(120, 50);
    PaintTarget shifted(120, 50);
    for (PaintTarget* t : {&plain, &shifted}) {
        DrawContext context(nullptr, t->device(), t->window());
        if (t == &shifted) {
            context.setOffset({7, 9});
        }
        context.setFont(FontSmall);
        context.drawString("Bass", {0, 0, 60, 20});
    }
    const platform::DeviceRect a = plain.paintedBox();
    const platform::DeviceRect b = shifted.paintedBox();
    // Left and right have to move by the same 7 pixels, which also shows that the offset leaves
    // the width of the text unchanged.
    EXPECT_EQ(b.left - a.left, 7);
    EXPECT_EQ(b.top - a.top, 9);
    EXPECT_EQ(b.right - a.right, 7);
}

} // namespace
} // namespace gravelmor::gui
