// The band of picture buttons under the menu: where each button goes, which
// picture it shows, the unread badge as painted, and clicks reaching the
// frame's command routing.

#include "editor/Command.h"
#include "shell/ToolbarModel.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarDlg.h"
#include "support/core/ZipFileReader.h"
#include "support/ui/ImageSource.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/shell/FrameTestOptions.h"

#include <QBuffer>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <map>

#include <gtest/gtest.h>

using shell::CToolbarDlg;
using shell::ToolbarModel;

namespace {

constexpr int kSupportCommand = 32908;
constexpr int kMessages = ToolbarModel::kMessagesCommand;

// Pictures held in memory: each a 32 x 32 square of one colour, so the
// painted band tells which one was drawn.
class ColourPictures : public ui::ImageSource {
public:
    void Add(const std::string& name, QColor colour) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_bytes[name] = bytes;
    }
    bool ImageBytes(const char* name, core::Buffer& out) const override {
        const auto it = m_bytes.find(name);
        if (it == m_bytes.end()) {
            return false;
        }
        out = core::Buffer(it->second.constData(), static_cast<std::size_t>(it->second.size()));
        return true;
    }

private:
    std::map<std::string, QByteArray> m_bytes;
};

const shell::ToolbarButton& ButtonOf(const CToolbarDlg& band, int command) {
    const shell::ToolbarButton* button = band.Model().Find(command);
    EXPECT_NE(button, nullptr) << command;
    return *button;
}

int IndexOf(const CToolbarDlg& band, int command) {
    const auto& buttons = band.Model().Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].command == command) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The middle of a button's picture, in band coordinates.
QPoint PictureCentre(const shell::ToolbarButton& button) {
    return {button.rectangle.left + button.rectangle.Width() / 2, button.rectangle.top + 16};
}

QColor PaintedAt(CToolbarDlg& band, QPoint at) {
    return band.grab().toImage().pixelColor(at);
}

// The bounding box of the badge's red in the painted band.
QRect RedArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 140 && c.blue() < 140) {
                area = area.united(QRect(x, y, 1, 1));
            }
        }
    }
    return area;
}

} // namespace

TEST(Toolbar, LayoutPutsEveryButtonInItsPlace) {
    struct Place {
        int command;
        const char* caption;
        int left;
    };
    // Each button is 64 wide; the negative gaps overlap neighbours by 10.
    const Place row[] = {
        {57600, "新建", 10},      {57601, "打开", 64},      {32918, "居中", 118},
        {32919, "居左", 172},     {32924, "首行缩进", 236}, {32925, "首行对齐", 300},
        {32866, "详情", 354},     {32967, "大纲", 408},     {32873, "预览", 462},
        {32815, "发布", 516},     {32915, "审核自查", 580}, {32964, "申请签约", 644},
        {32911, "我的消息", 708},
    };
    for (const int width : {1208, 1600, 700}) {
        SCOPED_TRACE(width);
        ToolbarModel model("12345");
        model.Layout(width);
        const auto& buttons = model.Buttons();
        ASSERT_EQ(buttons.size(), std::size(row) + 1);
        for (std::size_t i = 0; i < std::size(row); ++i) {
            EXPECT_EQ(buttons[i].command, row[i].command) << i;
            EXPECT_EQ(buttons[i].caption, row[i].caption) << i;
            EXPECT_EQ(buttons[i].rectangle, (ui::Rect{row[i].left, 10, row[i].left + 64, 42}))
                << row[i].caption;
        }
        // The customer-service button keeps to the right edge, over the row
        // when the band is narrow.
        const shell::ToolbarButton& support = buttons.back();
        EXPECT_EQ(support.command, kSupportCommand);
        EXPECT_EQ(support.caption, "客服QQ：12345");
        EXPECT_EQ(support.rectangle, (ui::Rect{width - 120, 10, width, 42}));
    }
}

TEST(Toolbar, HitTestingReachesOverTheCaption) {
    ToolbarModel model("1");
    model.Layout(1208);
    const struct {
        int x, y;
        int command; // 0: none
    } cases[] = {
        {42, 20, 57600},   // 新建's picture
        {42, 61, 57600},   // its caption, 19 below the rectangle
        {42, 62, 0},       // below the reach
        {42, 9, 0},        // above the row
        {5, 20, 0},        // left of the first button
        {70, 20, 57600},   // where 新建 and 打开 overlap: the first one wins
        {80, 20, 57601},   //
        {1207, 30, 32908}, // the right edge
        {900, 30, 0},      // between the row and the customer-service button
    };
    for (const auto& c : cases) {
        const int index = model.HitTest(c.x, c.y);
        const int command = index < 0 ? 0 : model.Buttons()[index].command;
        EXPECT_EQ(command, c.command) << c.x << "," << c.y;
    }
}

TEST(Toolbar, PictureFollowsTheButtonState) {
    const struct {
        bool disabled, checked, hovered;
        ToolbarModel::Picture picture;
        QColor colour;
    } cases[] = {
        {false, false, false, ToolbarModel::kNormal, Qt::green},
        {false, false, true, ToolbarModel::kHover, Qt::blue},
        {false, true, false, ToolbarModel::kChecked, Qt::cyan},
        {false, true, true, ToolbarModel::kChecked, Qt::cyan},
        {true, false, false, ToolbarModel::kDisabled, Qt::gray},
        {true, false, true, ToolbarModel::kDisabled, Qt::gray},
        {true, true, true, ToolbarModel::kDisabled, Qt::gray},
    };
    ColourPictures pictures;
    pictures.Add("images/toolbar/yulan_normal.png", Qt::green);
    pictures.Add("images/toolbar/yulan_hover.png", Qt::blue);
    pictures.Add("images/toolbar/yulan_disable.png", Qt::gray);
    pictures.Add("images/toolbar/yulan_checked.png", Qt::cyan);
    const int preview = ToInt(Command::Preview);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disabled << c.checked << c.hovered);
        CToolbarDlg band(pictures, "1");
        band.resize(1208, CToolbarDlg::kHeight);
        band.show();
        band.EnableButton(preview, !c.disabled);
        band.CheckButton(preview, c.checked);
        const shell::ToolbarButton& button = ButtonOf(band, preview);
        if (c.hovered) {
            // The hover follows the mouse after the hover timer. (From
            // elsewhere first: a move to where the last case left the mouse
            // is no move.)
            QTest::mouseMove(&band, QPoint(3, 60));
            QTest::mouseMove(&band, PictureCentre(button));
            ASSERT_TRUE(testkit::WaitFor([&] { return band.Model().Hovered() >= 0; }));
        }
        EXPECT_EQ(band.Model().PictureOf(IndexOf(band, preview)), c.picture);
        EXPECT_EQ(PaintedAt(band, PictureCentre(button)), c.colour);
    }
}

TEST(Toolbar, CaptionAndPicturesCanBeReplaced) {
    ColourPictures pictures;
    pictures.Add("images/toolbar/shenqingqianyue_normal.png", Qt::green);
    pictures.Add("images/toolbar/daiqianyue_disable.png", Qt::darkYellow);
    CToolbarDlg band(pictures, "1");
    band.resize(1208, CToolbarDlg::kHeight);
    band.show();
    const int signing = ToInt(Command::ApplySigning);
    const QPoint centre = PictureCentre(ButtonOf(band, signing));
    EXPECT_EQ(PaintedAt(band, centre), QColor(Qt::green));

    band.SetButtonPictures(signing, "images/toolbar/daiqianyue");
    band.SetButtonCaption(signing, QStringLiteral("待签约"));
    band.EnableButton(signing, false);
    EXPECT_EQ(ButtonOf(band, signing).pictures[ToolbarModel::kChecked],
              "images/toolbar/daiqianyue_checked.png");
    EXPECT_EQ(ButtonOf(band, signing).caption, "待签约");
    EXPECT_EQ(PaintedAt(band, centre), QColor(Qt::darkYellow));
    // A picture the archive lacks is left out: the band shows through.
    band.EnableButton(signing, true);
    EXPECT_EQ(PaintedAt(band, centre), band.palette().window().color());
}

TEST(Toolbar, BadgeAsPainted) {
    const struct {
        int count;
        int width; // 0: no badge
        const char* text;
    } cases[] = {{0, 0, ""}, {1, 15, "1"}, {99, 15, "99"}, {100, 22, "99+"}, {4321, 22, "99+"}};
    ColourPictures none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        CToolbarDlg band(none, "1");
        band.resize(1208, CToolbarDlg::kHeight);
        band.show();
        band.SetBadge(c.count);
        const QRect red = RedArea(band.grab().toImage());
        const auto badge = band.Model().BadgeOf(IndexOf(band, kMessages));
        if (c.width == 0) {
            EXPECT_TRUE(red.isNull());
            EXPECT_FALSE(badge);
            continue;
        }
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text, c.text);
        // On the picture's top right corner (708 + 16 + 32 = 756), 7.5 over.
        EXPECT_DOUBLE_EQ(badge->left, 748.5);
        EXPECT_DOUBLE_EQ(badge->top, 2.5);
        // The painted red lies just inside the grey edge of the mark.
        ASSERT_FALSE(red.isNull());
        EXPECT_NEAR(red.left(), 750, 1);
        EXPECT_NEAR(red.top(), 4, 1);
        EXPECT_NEAR(red.width(), c.width - 2, 1);
        EXPECT_NEAR(red.height(), 13, 1);
    }
}

TEST(Toolbar, FrameStatesReachTheButtons) {
    shell::CMainFrame frame(shelltest::FastFrameOptions());
    CToolbarDlg& band = frame.Toolbar();
    EXPECT_EQ(frame.ToolbarPane(), &band);
    // Every command the band carries gets an action here, so only the state
    // rules decide.
    for (const shell::ToolbarButton& button : band.Model().Buttons()) {
        frame.SetHandler(static_cast<Command>(button.command), [] {});
    }
    frame.GetHooks().textCentred = [] { return true; };
    const std::function<void()> steps[] = {
        [] {},
        [&] { frame.EnterLoggedIn(); },
        [&] { frame.EnterBookOpened(false); },
        [&] { frame.ShowPreviewPane(true); },
        [&] { frame.EnterBookClosed(); },
        [&] { frame.EnterLoggedOut(); },
    };
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        steps[step]();
        for (const shell::ToolbarButton& button : band.Model().Buttons()) {
            EXPECT_EQ(button.disabled,
                      !frame.IsCommandEnabled(static_cast<Command>(button.command)))
                << "step " << step << ", " << button.caption;
        }
    }
    // Logged out nobody's messages are counted.
    frame.EnterLoggedIn();
    band.SetBadge(3);
    frame.EnterLoggedOut();
    EXPECT_EQ(ButtonOf(band, kMessages).badge, 0);
    // The preview's button is checked while the pane shows.
    frame.EnterLoggedIn();
    frame.EnterBookOpened(false);
    frame.ShowPreviewPane(true);
    EXPECT_TRUE(ButtonOf(band, ToInt(Command::Preview)).checked);
    frame.ShowPreviewPane(false);
    EXPECT_FALSE(ButtonOf(band, ToInt(Command::Preview)).checked);
}

TEST(Toolbar, ClickRunsTheCommandUnlessDisabled) {
    shell::CMainFrame frame(shelltest::FastFrameOptions());
    frame.show();
    CToolbarDlg& band = frame.Toolbar();
    std::map<int, int> ran;
    for (const Command id : {Command::NewBook, Command::ContactUs, Command::Preview}) {
        frame.SetHandler(id, [&ran, id] { ++ran[ToInt(id)]; });
    }
    frame.EnterLoggedIn();
    ASSERT_TRUE(testkit::WaitFor([&] { return band.isVisible(); }));

    // Clicked on the picture, and on the caption under it.
    const shell::ToolbarButton& newBook = ButtonOf(band, ToInt(Command::NewBook));
    QTest::mouseClick(&band, Qt::LeftButton, {}, PictureCentre(newBook));
    ASSERT_TRUE(testkit::WaitFor([&] { return ran[57600] == 1; }));
    QTest::mouseClick(&band, Qt::LeftButton, {},
                      QPoint(PictureCentre(newBook).x(), newBook.rectangle.bottom + 15));
    ASSERT_TRUE(testkit::WaitFor([&] { return ran[57600] == 2; }));
    // The customer-service button at the right edge.
    QTest::mouseClick(&band, Qt::LeftButton, {}, PictureCentre(ButtonOf(band, kSupportCommand)));
    ASSERT_TRUE(testkit::WaitFor([&] { return ran[kSupportCommand] == 1; }));

    // Preview needs a book: its button is disabled and ignores the click;
    // the right button never clicks.
    EXPECT_TRUE(ButtonOf(band, ToInt(Command::Preview)).disabled);
    QTest::mouseClick(&band, Qt::LeftButton, {},
                      PictureCentre(ButtonOf(band, ToInt(Command::Preview))));
    QTest::mouseClick(&band, Qt::RightButton, {}, PictureCentre(newBook));
    // Once a later click has been routed, the earlier ones would have been.
    QTest::mouseClick(&band, Qt::LeftButton, {}, PictureCentre(newBook));
    ASSERT_TRUE(testkit::WaitFor([&] { return ran[57600] == 3; }));
    EXPECT_EQ(ran[ToInt(Command::Preview)], 0);
    EXPECT_EQ(ran[57600], 3);
}

TEST(Toolbar, ResourceArchiveHoldsEveryPicture) {
    core::ZipFileReader archive;
    ASSERT_TRUE(archive.Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
    ToolbarModel model("1");
    std::vector<std::string> names;
    for (const shell::ToolbarButton& button : model.Buttons()) {
        names.insert(names.end(), button.pictures.begin(), button.pictures.end());
    }
    // The signing button's other looks.
    for (const char* base : {"images/toolbar/qianyuechenggong", "images/toolbar/daiqianyue"}) {
        const auto more = ToolbarModel::PicturesOf(base);
        names.insert(names.end(), more.begin(), more.end());
    }
    EXPECT_EQ(names.size(), 64u);
    for (const std::string& name : names) {
        core::Buffer bytes;
        ASSERT_TRUE(archive.ExtractFile(name.c_str(), bytes)) << name;
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(bytes.Data(), static_cast<int>(bytes.Length()))) << name;
        EXPECT_EQ(picture.size(), QSize(32, 32)) << name;
    }
}
