#include "viewer/display/signal_grid_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/viewer/display/pixel_support.h"
#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {
namespace {

using test::CountPixels;
using test::PixelIs;

// On a 1920x1080 screen the seven rows sit 128.57 pixels apart, rounded down; the bars of a full
// scale value are 105 pixels high, and a row holds 192 cells of 10 pixels.
constexpr std::array<int, 8> kBaseline = {0, 128, 257, 385, 514, 642, 771, 900};
// A window as high as the screen leaves a picture of 810 rows, which cuts row 7 off; tests that
// look at row 7 make the window taller than the screen.
constexpr int kAllRowsClientHeight = 1200;

// One frame's inputs on a 1920x1080 screen with the window filling it, the defaults of the
// display settings, and a renderer to draw them.
struct Scene {
    Scene() {
        settings.SetScreen(1920, 1080);
        SetChannels(0, 0);
    }
    void SetChannels(uint16_t a, uint16_t b) {
        info.setChannelsA(a);
        info.setChannelsB(b);
    }
    void FillFrame(uint8_t value) { frame.fill(value); }
    bool Render() {
        return renderer.Render(255, frame, reference, info, settings, clientWidth, clientHeight);
    }
    const QImage& Image() const { return renderer.Image(); }

    DeviceInfo info;
    DisplaySettings settings;
    FrameBuffer frame{};
    FrameBuffer reference{};
    int clientWidth = 1920;
    int clientHeight = 1080;
    SignalGridRenderer renderer;
};

// Column 2 of the first cell is clear of ticks and bars at cell width 10: a tick covers columns
// 4..9 of its cell, a bar columns 3..11, and the first cell has no left neighbour.
constexpr int kClearColumn = 2;

TEST(SignalGridLayout, RowLinesLieOnTheSevenBaselinesOfA1080LineScreen) {
    Scene scene;
    EXPECT_EQ(scene.settings.barScale, 105);
    scene.SetChannels(768, 576);
    scene.clientHeight = kAllRowsClientHeight;
    ASSERT_TRUE(scene.Render());
    for (int row = 1; row <= 7; ++row) {
        const int y = kBaseline[row];
        SCOPED_TRACE(row);
        // The 2-pixel row line covers the baseline and the row above it.
        EXPECT_TRUE(PixelIs(scene.Image(), kClearColumn, y - 1, grid::kRowLineColour));
        EXPECT_TRUE(PixelIs(scene.Image(), kClearColumn, y, grid::kRowLineColour));
        EXPECT_TRUE(PixelIs(scene.Image(), kClearColumn, y + 1, grid::kWhite));
        EXPECT_TRUE(PixelIs(scene.Image(), kClearColumn, y - 2, grid::kWhite));
    }
}

TEST(SignalGridLayout, RowsFillUpWith192ChannelsAtCellWidth10) {
    struct Case {
        uint16_t a, b;
        std::array<bool, 8> rowDrawn;  // index 1..7
    };
    const Case cases[] = {
        {1, 0, {false, true, false, false, false, false, false, false}},
        {192, 0, {false, true, false, false, false, false, false, false}},
        {193, 0, {false, true, true, false, false, false, false, false}},
        {0, 193, {false, false, false, false, false, true, true, false}},
        {577, 385, {false, true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "+" << c.b << " channels");
        Scene scene;
        scene.SetChannels(c.a, c.b);
        scene.clientHeight = kAllRowsClientHeight;
        ASSERT_TRUE(scene.Render());
        for (int row = 1; row <= 7; ++row) {
            EXPECT_TRUE(PixelIs(scene.Image(), kClearColumn, kBaseline[row],
                                c.rowDrawn[row] ? grid::kRowLineColour : grid::kWhite))
                << "row " << row;
        }
    }

    // The 193rd channel of a group opens the group's second row at column 0; its tick covers
    // columns 4..9 of the cell and reaches one row below the baseline.
    Scene scene;
    scene.SetChannels(193, 193);
    ASSERT_TRUE(scene.Render());
    EXPECT_TRUE(PixelIs(scene.Image(), 5, kBaseline[2] + 1, grid::kTickColour));
    EXPECT_TRUE(PixelIs(scene.Image(), 5, kBaseline[6] + 1, grid::kTickColour));
    EXPECT_TRUE(PixelIs(scene.Image(), 15, kBaseline[2] + 1, grid::kWhite));
    // The 192nd sits in the last cell of the first row.
    EXPECT_TRUE(PixelIs(scene.Image(), 1915, kBaseline[1] + 1, grid::kTickColour));
    EXPECT_TRUE(PixelIs(scene.Image(), 1915, kBaseline[5] + 1, grid::kTickColour));
}

TEST(SignalGridLayout, AFrameThatDoesNotFitIsNotDrawn) {
    struct Case {
        uint32_t screenWidth;
        uint16_t a, b;
        bool drawn;
    };
    const Case cases[] = {
        {1920, 768, 576, true},  // four and three full rows
        {1920, 769, 0, false},   // group A needs a fifth row
        {1920, 0, 577, false},   // group B needs a fourth row
        {1920, 769, 577, false},
        // 2000 cells a row: the rows would hold both groups, but a frame carries 4096 channels.
        {20000, 4000, 96, true},
        {20000, 4000, 97, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.a << "+" << c.b << " channels, screen width " << c.screenWidth);
        Scene scene;
        scene.settings.SetScreen(c.screenWidth, 1080);
        scene.FillFrame(200);
        ASSERT_TRUE(scene.Render());  // the picture of no channels at all
        const QImage before = scene.Image().copy();
        const qint64 key = scene.Image().cacheKey();
        scene.SetChannels(c.a, c.b);
        EXPECT_EQ(scene.Render(), c.drawn);
        if (!c.drawn) {
            // Not even the row lines that precede the check in the picture's order may appear.
            EXPECT_EQ(scene.Image().cacheKey(), key);
            EXPECT_TRUE(scene.Image() == before);
        }
    }
}

TEST(SignalGridTicks, ColourFollowsTheIndexWithinEachGroup) {
    Scene scene;
    scene.SetChannels(150, 150);
    ASSERT_TRUE(scene.Render());
    struct Case {
        int row;
        int index;  // within the group
        grid::Colour colour;
    };
    // Group B starts counting at 0 again: its channel 49 is frame channel 199 and its channel 99
    // frame channel 249, which would swap yellow and red if the count ran on.
    const Case cases[] = {
        {1, 0, grid::kTickColour},       {1, 4, grid::kTickFiveColour},
        {1, 49, grid::kTickFiftyColour}, {1, 99, grid::kTickHundredColour},
        {1, 104, grid::kTickFiveColour}, {1, 149, grid::kTickFiftyColour},
        {5, 0, grid::kTickColour},       {5, 4, grid::kTickFiveColour},
        {5, 49, grid::kTickFiftyColour}, {5, 99, grid::kTickHundredColour},
        {5, 104, grid::kTickFiveColour}, {5, 148, grid::kTickColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " index " << c.index);
        // Below the row line the tick is the only thing drawn: columns 4..9, down to baseline+1.
        const int x = c.index * 10;
        EXPECT_TRUE(PixelIs(scene.Image(), x + 4, kBaseline[c.row] + 1, c.colour));
        EXPECT_TRUE(PixelIs(scene.Image(), x + 9, kBaseline[c.row] + 1, c.colour));
        EXPECT_TRUE(PixelIs(scene.Image(), x + 10, kBaseline[c.row] + 1, grid::kWhite));
        EXPECT_TRUE(PixelIs(scene.Image(), x + 5, kBaseline[c.row] + 2, grid::kWhite));
    }
}

TEST(SignalGridBars, HeightFollowsTheValueAndNeverFallsBelowFive) {
    struct Case {
        uint8_t value;
        int height;
    };
    // 128 x 105 / 255 = 52.7, truncated.
    const Case cases[] = {{255, 105}, {128, 52}, {2, 5}, {1, 5}, {0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << int(c.value));
        Scene scene;
        scene.settings.thresholdLineShown = 0;
        scene.settings.baseLineShown = 0;
        scene.SetChannels(1, 0);
        scene.frame[0] = c.value;
        ASSERT_TRUE(scene.Render());
        const QImage& image = scene.Image();
        // The bar's edges are 15 + h and 9 pixels above the baseline, widened by the 8-pixel pen
        // four pixels outward and three inward: rows b-19-h .. b-6.
        const int top = kBaseline[1] - 19 - c.height;
        const grid::Colour colour = c.value > 0 ? grid::kPassColour : grid::kFailColour;
        EXPECT_TRUE(PixelIs(image, 7, top, colour));
        EXPECT_TRUE(PixelIs(image, 7, top - 1, grid::kWhite));
        EXPECT_TRUE(PixelIs(image, 7, kBaseline[1] - 6, colour));
        // A bar one pixel wide in an 8-pixel pen is a solid column of nine: columns 3..11.
        for (int x = 3; x <= 11; ++x) EXPECT_TRUE(PixelIs(image, x, top + 2, colour));
        EXPECT_TRUE(PixelIs(image, 2, top + 2, grid::kWhite));
        EXPECT_TRUE(PixelIs(image, 12, top + 2, grid::kWhite));
    }
}

TEST(SignalGridBars, ColourFollowsTheActiveModesTest) {
    struct Case {
        const char* what;
        uint8_t reldiffOn, reldiffCode, absdiffOn, absdiffValue, absValue;
        uint8_t reference, current;
        bool passes;
    };
    const Case cases[] = {
        {"value above the threshold", 0, 0, 0, 0, 50, 0, 51, true},
        {"value at the threshold", 0, 0, 0, 0, 50, 0, 50, false},
        {"drop below the absolute limit", 0, 0, 1, 30, 255, 100, 71, true},
        {"drop at the absolute limit", 0, 0, 1, 30, 0, 100, 70, false},
        {"drop of a quarter against level 16", 1, 16, 1, 0, 255, 200, 150, true},
        {"drop of more than a quarter against level 16", 1, 16, 0, 0, 0, 200, 149, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.settings.thresholdLineShown = 0;
        scene.settings.baseLineShown = 0;
        scene.SetChannels(0, 1);
        scene.info[DeviceInfo::kReldiffOn] = c.reldiffOn;
        scene.info[DeviceInfo::kReldiffCode] = c.reldiffCode;
        scene.info[DeviceInfo::kAbsdiffOn] = c.absdiffOn;
        scene.info[DeviceInfo::kAbsdiffValue] = c.absdiffValue;
        scene.info[DeviceInfo::kAbsValue] = c.absValue;
        scene.reference[0] = c.reference;
        scene.frame[0] = c.current;
        ASSERT_TRUE(scene.Render());
        EXPECT_TRUE(PixelIs(scene.Image(), 7, kBaseline[5] - 10,
                            c.passes ? grid::kPassColour : grid::kFailColour));
    }
}

// Threshold and base lines of 768 + 576 channels whose bars all fail, so green above the ticks
// can only be a base line.
TEST(SignalGridLines, LevelLinesStandAboveEveryBaseline) {
    struct Case {
        uint8_t absValue, baseLine;
        int thresholdRise, baseRise;  // pixels above the baseline
    };
    // 15 + value x 105 / 255: 0 -> 15, 255 -> 120, 200 -> 15 + 82.
    const Case cases[] = {{0, 255, 15, 120}, {255, 0, 120, 15}, {200, 200, 97, 97}};
    // One pixel on, one off; and a dash of eight, two dots, gaps of two.
    const std::string dotted = "#.";
    const std::string dashDotDot = "########..#..#..";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "absValue " << int(c.absValue) << " baseLine " << int(c.baseLine));
        Scene scene;
        scene.SetChannels(768, 576);
        scene.clientHeight = kAllRowsClientHeight;
        scene.info[DeviceInfo::kAbsValue] = c.absValue;
        scene.info[DeviceInfo::kBaseLine] = c.baseLine;
        ASSERT_TRUE(scene.Render());
        const QImage& image = scene.Image();
        for (int row = 1; row <= 7; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            const int thresholdY = kBaseline[row] - c.thresholdRise;
            const int baseY = kBaseline[row] - c.baseRise;
            for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1904, 1918, 1919}) {
                const bool base = dashDotDot[x % 16] == '#';
                const bool threshold = dotted[x % 2] == '#';
                if (base) {
                    EXPECT_TRUE(PixelIs(image, x, baseY, grid::kBaseLineColour));
                } else {
                    EXPECT_NE(image.pixel(x, baseY), grid::kBaseLineColour) << x;
                }
                // Where both lines share a row, the base line is drawn last.
                if (!threshold) {
                    EXPECT_NE(image.pixel(x, thresholdY), grid::kThresholdColour) << x;
                } else if (!(base && baseY == thresholdY)) {
                    EXPECT_TRUE(PixelIs(image, x, thresholdY, grid::kThresholdColour));
                }
            }
            EXPECT_NE(image.pixel(kClearColumn, thresholdY - 1), grid::kThresholdColour);
            EXPECT_NE(image.pixel(kClearColumn, thresholdY + 1), grid::kThresholdColour);
        }
    }
}

TEST(SignalGridLines, SwitchedOffLinesAndReferenceBarsAreNotDrawn) {
    struct Case {
        uint8_t thresholdShown, baseShown;
    };
    const Case cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "threshold " << int(c.thresholdShown) << " base " << int(c.baseShown));
        Scene scene;
        scene.settings.thresholdLineShown = c.thresholdShown;
        scene.settings.baseLineShown = c.baseShown;
        scene.SetChannels(768, 576);
        // Live bars of 100 (41 high) fail against the threshold 255; their references of 200
        // (82 high) stand above them.
        scene.FillFrame(100);
        scene.reference.fill(200);
        scene.info[DeviceInfo::kAbsValue] = 255;
        scene.info[DeviceInfo::kBaseLine] = 0;
        ASSERT_TRUE(scene.Render());
        const QImage& image = scene.Image();
        // The reference bar in its 2-pixel pen covers columns 6..8 from 16 + 82 above the
        // baseline; the live bar's top is 19 + 41 above it.
        EXPECT_TRUE(PixelIs(image, 7, kBaseline[1] - 98,
                            c.thresholdShown ? grid::kReferenceColour : grid::kWhite));
        EXPECT_TRUE(PixelIs(image, 7, kBaseline[1] - 99, grid::kWhite));
        EXPECT_TRUE(PixelIs(image, 7, kBaseline[1] - 60, grid::kFailColour));
        EXPECT_TRUE(PixelIs(image, kClearColumn, kBaseline[1] - 120,
                            c.thresholdShown ? grid::kThresholdColour : grid::kWhite));
        EXPECT_TRUE(PixelIs(image, kClearColumn, kBaseline[6] - 15,
                            c.baseShown ? grid::kBaseLineColour : grid::kWhite));
        EXPECT_EQ(CountPixels(image, grid::kReferenceColour) > 0, c.thresholdShown == 1);
        EXPECT_EQ(CountPixels(image, grid::kThresholdColour) > 0, c.thresholdShown == 1);
    }
}

TEST(SignalGridImage, ALowClientAreaCutsOffTheLowerRows) {
    Scene scene;
    scene.clientHeight = 1010;
    scene.SetChannels(768, 576);
    scene.FillFrame(255);
    scene.info[DeviceInfo::kAbsValue] = 0;
    ASSERT_TRUE(scene.Render());
    const QImage& image = scene.Image();
    ASSERT_EQ(image.size(), QSize(1920, 740));
    EXPECT_TRUE(PixelIs(image, kClearColumn, kBaseline[5], grid::kRowLineColour));
    // Row 6's baseline (771) lies below the picture, but the tops of its bars reach into it:
    // they start 124 pixels above the baseline and run to the picture's last row.
    EXPECT_TRUE(PixelIs(image, 7, kBaseline[6] - 125, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 7, kBaseline[6] - 124, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 7, 739, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 1915, 739, grid::kPassColour));
}

TEST(SignalGridImage, LinesStopAtTheScreenWidthInAWiderWindow) {
    Scene scene;
    scene.clientWidth = 2000;
    scene.SetChannels(192, 0);
    ASSERT_TRUE(scene.Render());
    const QImage& image = scene.Image();
    ASSERT_EQ(image.size(), QSize(2000, 810));
    EXPECT_TRUE(PixelIs(image, 1912, kBaseline[1], grid::kRowLineColour));
    EXPECT_TRUE(PixelIs(image, 1918, kBaseline[1] - 15, grid::kThresholdColour));
    EXPECT_TRUE(PixelIs(image, 1920, kBaseline[1], grid::kWhite));
    // The last bar covers columns 1913..1921; the threshold line does not go on past it.
    EXPECT_TRUE(PixelIs(image, 1922, kBaseline[1] - 15, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 1999, kBaseline[1], grid::kWhite));
}

TEST(SignalGridBars, CellWidth21) {
    Scene scene;
    for (int i = 0; i < 11; ++i) scene.settings.ApplyCellWidthDelta(-1);
    ASSERT_EQ(scene.settings.cellWidth, 21);
    ASSERT_EQ(scene.settings.barRight, 16);
    ASSERT_EQ(scene.settings.barGap, 7);
    ASSERT_EQ(scene.settings.tickRight, 16);
    scene.settings.thresholdLineShown = 0;
    scene.settings.baseLineShown = 0;
    scene.SetChannels(92, 0);  // 91 cells a row: the last channel opens row 2
    scene.FillFrame(255);
    ASSERT_TRUE(scene.Render());
    const QImage& image = scene.Image();
    const int b = kBaseline[1];
    // Bar edges 7 and 16 across, 120 and 12 above the baseline; the 8-pixel pen covers columns
    // 3..19 and rows b-124 .. b-9 and leaves the single column 11 white inside.
    const int middle = b - 60;
    for (int x = 3; x <= 19; ++x)
        EXPECT_TRUE(PixelIs(image, x, middle, x == 11 ? grid::kWhite : grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 2, middle, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 20, middle, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 11, b - 117, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 11, b - 116, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 11, b - 17, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 11, b - 16, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 11, b - 124, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 11, b - 125, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 11, b - 9, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 11, b - 8, grid::kWhite));
    // The tick, edges 6..16 and b-5..b in the 4-pixel pen: columns 4..17, rows b-7..b+1, with
    // the row b-3 white between columns 8 and 13.
    EXPECT_TRUE(PixelIs(image, 4, b + 1, grid::kTickColour));
    EXPECT_TRUE(PixelIs(image, 17, b + 1, grid::kTickColour));
    EXPECT_TRUE(PixelIs(image, 18, b + 1, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 5, b - 3, grid::kTickColour));
    EXPECT_TRUE(PixelIs(image, 8, b - 3, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 13, b - 3, grid::kWhite));
    EXPECT_TRUE(PixelIs(image, 14, b - 3, grid::kTickColour));
    EXPECT_TRUE(PixelIs(image, 10, b - 7, grid::kTickColour));
    // Channel 90 closes row 1 in the cell at 1890; channel 91 is in row 2 at column 0.
    EXPECT_TRUE(PixelIs(image, 1890 + 5, middle, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 5, kBaseline[2] - 60, grid::kPassColour));
    EXPECT_TRUE(PixelIs(image, 26, kBaseline[2] - 60, grid::kWhite));
}

TEST(SignalGridImage, NoChannelsGiveAWhitePicture) {
    Scene scene;
    scene.FillFrame(255);
    scene.reference.fill(255);
    ASSERT_TRUE(scene.Render());
    ASSERT_EQ(scene.Image().size(), QSize(1920, 810));
    EXPECT_EQ(CountPixels(scene.Image(), grid::kWhite), 1920 * 810);
}

TEST(SignalGridImage, FollowsTheClientSizeAndKeepsItsPixelsOtherwise) {
    Scene scene;
    scene.SetChannels(100, 100);
    ASSERT_TRUE(scene.Render());
    const uchar* pixels = scene.Image().constBits();
    scene.FillFrame(90);
    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(scene.Image().constBits(), pixels);

    scene.clientWidth = 1000;
    scene.clientHeight = 700;
    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(scene.Image().size(), QSize(1000, 430));
    EXPECT_EQ(scene.Image().format(), QImage::Format_RGB32);

    // No room above the control band: nothing to paint, but the frame counts as drawn.
    scene.clientHeight = 270;
    EXPECT_TRUE(scene.Render());
    EXPECT_TRUE(scene.Image().isNull());
}

}  // namespace
}  // namespace irtouch
