// The cover maker's geometry without a screen: zoom limits, where texts and
// the portrait are placed and hit, which wins where they overlap, reset,
// dragging and the measured bounds of horizontal and vertical texts; and
// the checks a picture from disk passes before it is decoded.

#include "publishing/CoverLayout.h"

#include "publishing/CoverFileCheck.h"

#include <gtest/gtest.h>

namespace {

using publishing::CoverLayout;
using publishing::OutlineBox;
using Selection = publishing::CoverLayout::Selection;

// The canvas where the dialog puts it: 300 x 400 at (10, 20); centre (160, 220).
constexpr ui::Rect kCanvas{10, 20, 310, 420};

TEST(CoverLayoutZoom, StopsAtTheLimitsAndMovesBothAxesTogether) {
    CoverLayout layout(kCanvas);
    EXPECT_EQ(layout.ZoomX(), 300);
    EXPECT_EQ(layout.ZoomY(), 300);
    int steps = 0;
    while (layout.ZoomIn()) {
        ++steps;
        ASSERT_EQ(layout.ZoomX(), layout.ZoomY());
    }
    EXPECT_EQ(steps, 40);
    EXPECT_EQ(layout.ZoomX(), 500);
    EXPECT_FALSE(layout.ZoomIn());
    EXPECT_EQ(layout.ZoomY(), 500);
    steps = 0;
    while (layout.ZoomOut()) {
        ++steps;
        ASSERT_EQ(layout.ZoomX(), layout.ZoomY());
    }
    EXPECT_EQ(steps, 99);
    EXPECT_EQ(layout.ZoomX(), 5);
    EXPECT_FALSE(layout.ZoomOut());
    EXPECT_TRUE(layout.ZoomIn());
    EXPECT_EQ(layout.ZoomX(), 10);
}

TEST(CoverLayoutPortrait, RectangleFollowsZoomAndOffsetWithItsMargin) {
    struct Case {
        int zoomSteps; // positive in, negative out
        ui::Rect expected;
    };
    const Case cases[] = {
        // 48 x 64 at 300 %: 144 x 192 around (160, 220), 20 more each side.
        {0, {160 - 72 - 20, 220 - 96 - 20, 160 + 72 + 20, 220 + 96 + 20}},
        // 500 %: 240 x 320.
        {40, {160 - 120 - 20, 220 - 160 - 20, 160 + 120 + 20, 220 + 160 + 20}},
        // 5 %: 2 x 3 (integer scaling), still 40 wider and higher.
        {-59, {160 - 1 - 20, 220 - 1 - 20, 160 + 1 + 20, 220 + 2 + 20}},
    };
    for (const Case& c : cases) {
        CoverLayout layout(kCanvas);
        for (int i = 0; i < c.zoomSteps; ++i) {
            layout.ZoomIn();
        }
        for (int i = 0; i < -c.zoomSteps; ++i) {
            layout.ZoomOut();
        }
        EXPECT_EQ(layout.PortraitRect(), c.expected) << "zoom " << layout.ZoomX();
        EXPECT_EQ(layout.PortraitRect().Width(), 48 * layout.ZoomX() / 100 + 40);
    }
}

TEST(CoverLayoutFonts, DefaultsPointsAndMeasuringSize) {
    const publishing::CoverFont font = CoverLayout::DefaultFont();
    EXPECT_EQ(font.height, -29); // -11 x 2.7 = -29.7, rounded up
    EXPECT_EQ(font.face, "宋体");
    EXPECT_EQ(font.weight, 400);
    EXPECT_FALSE(font.italic);
    EXPECT_EQ(CoverLayout::DefaultFont(-12).height, -32); // -32.4
    EXPECT_EQ(CoverLayout::DefaultFont(-10).height, -27); // exactly -27

    struct PointCase {
        int height;
        int dpi;
        int points;
    };
    const PointCase points[] = {{-29, 96, 22}, {-32, 96, 24},  {-33, 96, 25},
                                {29, 96, 22},  {-29, 120, 18}, {0, 96, 0}};
    for (const PointCase& c : points) {
        EXPECT_EQ(CoverLayout::PointSize(c.height, c.dpi), c.points) << c.height << " " << c.dpi;
    }
    EXPECT_EQ(CoverLayout::MeasurePoints(-29), 37); // 36.25 up
    EXPECT_EQ(CoverLayout::MeasurePoints(-32), 40);
}

TEST(CoverLayoutTexts, BoundsFromOutlineWidenAndStartAtZero) {
    struct Case {
        OutlineBox box;
        ui::Rect expected;
    };
    const Case cases[] = {
        // A centred horizontal text: its outline lies around 0,0.
        {{-50.5, -12.2, 50.5, 12.2}, {0, 0, 106, 30}},
        // Already right of and below 0: only widened.
        {{3, 4, 43, 24}, {1, 2, 45, 26}},
        // Touching 0: the widening would start left of it, so it moves.
        {{0, 0, 10, 10}, {0, 0, 14, 14}},
        // A tall vertical text.
        {{-15, -80, 15, 80}, {0, 0, 34, 164}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverLayout::BoundsFromOutline(c.box), c.expected)
            << c.box.left << "," << c.box.top;
    }
}

TEST(CoverLayoutTexts, PlacementFollowsTheOffsetAndResetReturnsToTheCentre) {
    CoverLayout layout(kCanvas);
    EXPECT_EQ(layout.AddText(""), -1);
    EXPECT_EQ(layout.TextCount(), 0);
    const int title = layout.AddText("书名");
    ASSERT_EQ(title, 0);
    EXPECT_EQ(layout.SelectedText(), 0);
    ASSERT_TRUE(layout.SetBounds(title, {-50, -15, 50, 15})); // 104 x 34
    EXPECT_EQ(layout.TextHitRect(title), (ui::Rect{160 - 52, 220 - 17 - 2, 160 + 52, 220 + 17}));
    EXPECT_EQ(layout.TextRect(title),
              (ui::Rect{160 - 52 - 20, 220 - 17 - 20, 160 + 52 + 20, 220 + 17 + 20}));

    layout.Text(title)->offsetX = -40;
    layout.Text(title)->offsetY = 130;
    EXPECT_EQ(layout.TextHitRect(title), (ui::Rect{68, 331, 172, 367}));
    ASSERT_TRUE(layout.ResetText(title));
    EXPECT_EQ(layout.Text(title)->offsetX, 0);
    EXPECT_EQ(layout.Text(title)->offsetY, 0);
    EXPECT_EQ(layout.TextHitRect(title).left, 108);
    EXPECT_FALSE(layout.ResetText(5));
    EXPECT_FALSE(layout.SetBounds(-1, {}));
}

TEST(CoverLayoutMouse, HitOrderTextsBeforeThePortraitAndInListOrder) {
    CoverLayout layout(kCanvas);
    layout.SetPortrait("7,portrait");
    EXPECT_EQ(layout.GetSelection(), Selection::Portrait);
    const int first = layout.AddText("上");
    const int second = layout.AddText("下");
    layout.SetBounds(first, {-20, -10, 20, 10});  // 44 x 24 around the centre
    layout.SetBounds(second, {-40, -10, 40, 10}); // 84 x 24 around the centre

    struct Case {
        int x, y;
        Selection selection;
        int text;
    };
    const Case cases[] = {
        {160, 220, Selection::Text, first},       // both texts and the portrait: the first text
        {195, 220, Selection::Text, second},      // only the wider text and the portrait
        {160, 206, Selection::Text, first},       // the raised top edge belongs to the text
        {160, 205, Selection::Portrait, -1},      // above it: the portrait
        {160 - 92, 220, Selection::Portrait, -1}, // the portrait's margin counts
        {160 - 93, 220, Selection::None, -1},     // just outside the margin
        {15, 25, Selection::None, -1},            // a corner of the canvas
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.Press(c.x, c.y), c.selection) << c.x << "," << c.y;
        EXPECT_EQ(layout.SelectedText(), c.text) << c.x << "," << c.y;
        layout.Release();
    }
    // Without a portrait the same point selects nothing.
    layout.RemovePortrait();
    EXPECT_EQ(layout.Press(160, 205), Selection::None);
    layout.Release();
}

TEST(CoverLayoutMouse, DraggingMovesOnlyWhatThePressSelected) {
    CoverLayout layout(kCanvas);
    layout.SetPortrait("7,portrait");
    const int text = layout.AddText("标题");
    layout.SetBounds(text, {-30, -10, 30, 10});

    // Drag the text 25 right and 40 down in two moves.
    ASSERT_EQ(layout.Press(160, 220), Selection::Text);
    EXPECT_TRUE(layout.Drag(170, 230));
    EXPECT_TRUE(layout.Drag(185, 260));
    EXPECT_FALSE(layout.Drag(185, 260)); // no movement
    layout.Release();
    EXPECT_FALSE(layout.Drag(300, 300)); // button up: nothing follows
    EXPECT_EQ(layout.Text(text)->offsetX, 25);
    EXPECT_EQ(layout.Text(text)->offsetY, 40);
    EXPECT_EQ(layout.PortraitOffsetX(), 0);

    // The portrait, pressed where the text no longer is.
    ASSERT_EQ(layout.Press(160, 220), Selection::Portrait);
    EXPECT_TRUE(layout.Drag(150, 200));
    layout.Release();
    EXPECT_EQ(layout.PortraitOffsetX(), -10);
    EXPECT_EQ(layout.PortraitOffsetY(), -20);
    EXPECT_EQ(layout.PortraitRect().left, 160 - 10 - 72 - 20);
    EXPECT_EQ(layout.Text(text)->offsetX, 25);

    // A press on nothing drags nothing.
    ASSERT_EQ(layout.Press(12, 22), Selection::None);
    EXPECT_FALSE(layout.Drag(40, 40));
    layout.Release();
    EXPECT_EQ(layout.PortraitOffsetX(), -10);
}

TEST(CoverLayoutTexts, VerticalTextIsPlacedByItsTallBounds) {
    CoverLayout layout(kCanvas);
    const int text = layout.AddText("竖排标题");
    layout.Text(text)->vertical = true;
    layout.SetBounds(text, {-16, -70, 16, 70}); // 36 x 144
    EXPECT_EQ(layout.TextHitRect(text), (ui::Rect{160 - 18, 220 - 72 - 2, 160 + 18, 220 + 72}));
    // A point above the centre that a horizontal text of the same width
    // would not reach.
    EXPECT_EQ(layout.Press(160, 160), Selection::Text);
    layout.Release();
    EXPECT_EQ(layout.Press(190, 220), Selection::None);
    layout.Release();
}

TEST(CoverLayoutTexts, RemovingKeepsTheSelectionOnTheSameItem) {
    CoverLayout layout(kCanvas);
    layout.AddText("一");
    layout.AddText("二");
    layout.AddText("三");
    ASSERT_EQ(layout.SelectedText(), 2);
    ASSERT_TRUE(layout.RemoveText(0));
    EXPECT_EQ(layout.SelectedText(), 1);
    EXPECT_EQ(layout.Text(1)->text, "三");
    ASSERT_TRUE(layout.RemoveText(1));
    EXPECT_EQ(layout.SelectedText(), -1);
    EXPECT_EQ(layout.GetSelection(), Selection::None);
    EXPECT_FALSE(layout.RemoveText(1));
    EXPECT_EQ(layout.TextCount(), 1);

    // Removing the portrait drops its selection; a text selection stays.
    layout.SetPortrait("7,p");
    layout.RemovePortrait();
    EXPECT_EQ(layout.GetSelection(), Selection::None);
    EXPECT_FALSE(layout.SelectPortrait());
    layout.SetPortrait("7,p");
    layout.SelectText(0);
    layout.RemovePortrait();
    EXPECT_EQ(layout.SelectedText(), 0);
}

} // namespace

namespace {

using publishing::CoverFileCheck;
using publishing::PictureKind;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TEST(CoverFileCheck, KindByContentAndCompleteness) {
    const std::string soi = Bytes({0xFF, 0xD8, 0xFF, 0xE0});
    const std::string sos = Bytes({0xFF, 0xDA});
    const std::string eoi = Bytes({0xFF, 0xD9});
    const std::string png = "\x89PNG\r\n\x1A\n";
    const std::string iend = std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    struct Case {
        const char* name;
        std::string bytes;
        PictureKind kind;
        bool complete;
    };
    const Case cases[] = {
        {"jpeg", soi + "hdr" + sos + "scan" + eoi, PictureKind::Jpeg, true},
        {"jpeg cut in its scan", soi + "hdr" + sos + "sca", PictureKind::Jpeg, false},
        // An embedded thumbnail ends before the main scan begins.
        {"jpeg cut after a thumbnail", soi + sos + "t" + eoi + "hdr" + sos + "sc",
         PictureKind::Jpeg, false},
        {"jpeg without a scan", soi + "hdr" + eoi, PictureKind::Jpeg, false},
        {"png", png + "IHDR..IDAT.." + iend, PictureKind::Png, true},
        {"png cut", png + "IHDR..IDA", PictureKind::Png, false},
        {"text", "GIF89a but not really", PictureKind::Other, false},
        {"bmp", "BM\x36\x00", PictureKind::Other, false},
        {"empty", "", PictureKind::Other, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverFileCheck::Kind(c.bytes), c.kind) << c.name;
        EXPECT_EQ(CoverFileCheck::IsComplete(c.bytes, c.kind), c.complete) << c.name;
    }
}

} // namespace
