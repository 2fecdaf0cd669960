// The cover maker and the cover dialog offscreen against a real yarnly-local:
// a composed cover goes up as two JPEGs (the 210 x 280 copy first) holding
// the background and the lettering; the address reaches the book's entry;
// pictures from disk are judged before anything is sent; a failing file
// server leaves the dialogs open and the book unchanged.

#include "editor/ScriptedUi.h"
#include "library/AppServiceBookCloud.h"
#include "library/ui/CBookListDlg.h"
#include "publishing/ui/CBookCoverDlg.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "publishing/ui/CExhibitDlg.h"
#include "publishing/ui/CoverCanvas.h"
#include "publishing/ui/CoverPicture.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/services/AppHarness.h"
#include "web/ImageCatalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <algorithm>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace {

using publishing::CBookCoverDlg;
using publishing::CExhibitDlg;
using publishing::CoverLayout;

// Timeout in milliseconds, 30 seconds, for the waits that depend on the file server or the
// download cache; waits without such a round trip use WaitFor's own default.
constexpr int kUploadWaitMs = 30000;

// Each test gets a fresh harness, a logged-in demo account and one newly created book, whose id is
// kept in bookId; ui records every message and question the dialogs raise as transcript lines.
class CoverDialogs : public testkit::PlatformTest {
protected:
    void SetUp() override {
        // The steps run in a fixed order: the harness starts, the registry is refreshed, downloads
        // begin, and the login comes before RequestMyBookNew because the new book belongs to the
        // logged-in account. Any failed ASSERT ends SetUp, and the test body is then skipped.
        harness = std::make_unique<servicestest::AppHarness>(servicestest::EntriesFor(P()));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
        harness->files.StartDownloads();
        ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
        ASSERT_TRUE(App().RequestMyBookNew(
            1, "雨夜来信", "", "雨夜里的一封信，改变了一座小城的命运。", "都市", "默认"));
        // The test takes the last entry of BookList as the book just created.
        bookId = App().BookList().back().bookId;
        // The catalogue is built from the harness's registry, so it is created only after
        // RefreshAll has succeeded.
        images = std::make_unique<web::ImageCatalogue>(harness->registry);
    }

    void TearDown() override {
        // Objects are released in reverse order of creation: the catalogue goes first because it
        // was built from harness->registry, and the base TearDown runs last.
        images.reset();
        harness.reset();
        PlatformTest::TearDown();
    }

    services::CAppService& App() { return harness->app; }
    // The services hold raw pointers to the fixture's app and catalogue, so a dialog built from
    // them must not outlive the test.
    publishing::CoverServices Covers() { return {&App(), images.get()}; }

    std::vector<std::string> Lines(const char* kind) const {
        std::vector<std::string> lines;
        for (const std::string& line : ui.Transcript()) {
            // rfind with position 0 can only match at the start, so this is a starts-with test.
            // For example, "message: 设置封面成功！" passes for "message: " and an "ask: " line does not;
            // transcript order is kept.
            if (line.rfind(kind, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // A file of the file server, decoded; null when it is not there.
    QImage Served(const std::string& name) const {
        // The file is fetched by plain HTTP from the file port. A status other than 200 yields a
        // null image, and so does a body that QImage cannot decode.
        const auto reply = P().Get(P().GetPorts().file, "/" + name);
        if (reply.status != 200) {
            return {};
        }
        return QImage::fromData(
            QByteArray(reply.body.data(), static_cast<qsizetype>(reply.body.size())));
    }

    // A book that FindBook cannot find yields the cover of a default-constructed BookInfo.
    std::string EntryCover() { return App().FindBook(bookId).value_or(BookInfo{}).cover; }

    // A picture of `width` x `height` in one colour, saved as `format`.
    std::string WritePicture(const char* name, int width, int height, const char* format,
                             QColor colour = QColor(0x3A, 0x6E, 0xA5)) {
        // ARGB32 keeps the colour's alpha, so the clear PNG case really stores transparent pixels;
        // JPG files lose the alpha when saved.
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        // dir belongs to this fixture instance, so names only need to be unique within one test. A
        // failed save is only an EXPECT, so the path is still returned.
        const std::string path = (dir.Path() / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }

    static void FailFileServer() {
        // The admin fault makes the file service answer 503. ASSERT inside a void helper only
        // leaves the helper, so the calling test keeps running.
        ASSERT_EQ(
            P().AdminPost("/admin/fault", {{"service", "file"}, {"result_code", "503"}}).status,
            200);
    }

    // A mouse event on the canvas, as the author's hand gives it.
    static void Mouse(QWidget& canvas, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        // button is the button that changes in this event, and held is the state after it: a press
        // holds LeftButton, a move has NoButton with LeftButton held, and a release has none held.
        // sendEvent delivers the event synchronously, so the layout can be checked right after the
        // call.
        QMouseEvent event(type, QPointF(at), canvas.mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    // Owns the app service that App returns; it is null until SetUp runs.
    std::unique_ptr<servicestest::AppHarness> harness;
    std::unique_ptr<web::ImageCatalogue> images;
    // Stays -1 until SetUp stores the created book's id.
    std::int64_t bookId = -1;
    editor::ScriptedUi ui;
    testkit::TempDir dir;
};

bool Near(QRgb a, QRgb b, int tolerance) {
    // Only the red, green and blue channels are compared; alpha is ignored. Each channel
    // difference must be at most tolerance, so 0x3A against 0x50 passes with a tolerance of 28 (a
    // difference of 22).
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// How many pixels of `rect` are within `tolerance` of `colour`.
int CountNear(const QImage& image, const QRect& rect, QColor colour, int tolerance) {
    int count = 0;
    // QRect's bottom and right are inclusive, so the loops cover width times height pixels. Points
    // outside the image are skipped, which lets rect extend past the picture's edge.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.rect().contains(x, y) && Near(image.pixel(x, y), colour.rgb(), tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

// The file chooser's first filter must show the pictures it names: Qt takes
// the patterns between the parentheses, separated by blanks.
TEST(CoverFileFilter, ItsPatternsMatchThePicturesItNames) {
    const QString filter = QString::fromUtf8(publishing::CBookCoverDlg::kFileFilter);
    const qsizetype open = filter.indexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    // open > 0 requires a label before the parenthesis; close is searched from the end so the
    // whole pattern list sits between the two.
    ASSERT_TRUE(open > 0 && close > open);
    const QStringList patterns =
        filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    auto matches = [&](const QString& name) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            // wildcardToRegularExpression anchors the pattern to the whole name, and matching is
            // case-sensitive, so "*.jpg" does not accept "cover.jpeg"; the filter needs its own
            // pattern for that case.
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(name)
                .hasMatch();
        });
    };
    for (const char* shown : {"封面.jpg", "cover.jpeg", "portrait.png"}) {
        EXPECT_TRUE(matches(QString::fromUtf8(shown))) << shown;
    }
    for (const char* hidden : {"cover.bmp", "notes.txt"}) {
        EXPECT_FALSE(matches(QString::fromUtf8(hidden))) << hidden;
    }
}

// Walks the whole maker from a first background through the upload, then hands the result to the
// cover dialog and checks it on the book entry and on the editors' side.
TEST_F(CoverDialogs, ComposedCoverGoesUpAsTwoJpegsWithBackgroundAndLettering) {
    // The last argument becomes the first text, so an empty name starts with no texts at all.
    CExhibitDlg maker(harness->files, *images, ui, "雨夜来信");
    maker.show();
    // The book's name is the first text; nothing is selected yet.
    ASSERT_EQ(maker.TextList()->topLevelItemCount(), 1);
    EXPECT_EQ(maker.TextList()->topLevelItem(0)->text(0), QStringLiteral("雨夜来信"));
    EXPECT_FALSE(maker.BoldBox()->isEnabled());
    EXPECT_TRUE(maker.FontNameEdit()->text().isEmpty());
    // Twelve backgrounds: two pages of nine.
    EXPECT_EQ(maker.PageLabel()->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(maker.NextButton()->isEnabled());
    EXPECT_FALSE(maker.PreviousButton()->isEnabled());
    maker.NextButton()->click();
    EXPECT_EQ(maker.PageLabel()->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(maker.Thumbnail(2)->isVisibleTo(&maker));
    EXPECT_FALSE(maker.Thumbnail(3)->isVisibleTo(&maker));
    maker.PreviousButton()->click();
    // The thumbnails are the small files of the catalogue's uploads.
    ASSERT_TRUE(
        testkit::WaitFor([&] { return !maker.Thumbnail(0)->pixmap().isNull(); }, kUploadWaitMs));

    maker.ChooseThumbnail(0);
    // The layout stores the catalogue's address for the chosen background, not the picture; the
    // picture reaches the canvas later, which is why the next step waits.
    const std::string background = images->GetImageFid(1, 0);
    EXPECT_EQ(maker.Layout().Background(), background);
    ASSERT_TRUE(testkit::WaitFor([&] { return !maker.Canvas()->BackgroundPicture().isNull(); },
                                 kUploadWaitMs));

    maker.TabButton(CExhibitDlg::Tab::Portraits)->click();
    EXPECT_EQ(maker.PageLabel()->text(), QStringLiteral("1/1"));
    maker.ChooseThumbnail(1);
    EXPECT_EQ(maker.Layout().GetSelection(), CoverLayout::Selection::Portrait);
    EXPECT_TRUE(maker.ZoomInButton()->isVisibleTo(&maker));
    // One step out from the starting zoom reads 295%.
    maker.ZoomOutButton()->click();
    EXPECT_EQ(maker.ZoomLabel()->text(), QStringLiteral("295%"));
    ASSERT_TRUE(testkit::WaitFor([&] { return !maker.Canvas()->PortraitPicture().isNull(); },
                                 kUploadWaitMs));
    ASSERT_TRUE(
        testkit::WaitFor([&] { return !maker.Thumbnail(8)->pixmap().isNull(); }, kUploadWaitMs));

    // The title: red and bold, dragged up to the top of the canvas.
    const QColor red(220, 20, 30);
    // The tree's itemClicked signal is what selects a text; selecting it fills the font controls,
    // so the font name is checked only after this.
    emit maker.TextList()->itemClicked(maker.TextList()->topLevelItem(0), 0);
    ASSERT_EQ(maker.Layout().SelectedText(), 0);
    EXPECT_EQ(maker.FontNameEdit()->text(), QStringLiteral("宋体"));
    maker.BoldBox()->click();
    EXPECT_EQ(maker.Layout().Text(0)->font.weight, 700);
    maker.ApplyColour(red);
    // The hit rect is in canvas coordinates, and grab is its centre using integer division.
    const ui::Rect title = maker.Layout().TextHitRect(0);
    const QPoint grab((title.left + title.right) / 2, (title.top + title.bottom) / 2);
    QWidget& canvas = *maker.Canvas();
    Mouse(canvas, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, grab + QPoint(0, -60), Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, grab + QPoint(0, -140), Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, grab + QPoint(0, -140), Qt::LeftButton, Qt::NoButton);
    // The final offset equals the whole vertical drag from the press point to the release point, 0
    // minus 140.
    EXPECT_EQ(maker.Layout().Text(0)->offsetY, -140);

    // The pen name: white, vertical, on the right.
    maker.TextEdit()->setText(QStringLiteral("夜行人"));
    // Adding a text selects it and empties the edit box, and the next checks rely on both.
    maker.AddButton()->click();
    ASSERT_EQ(maker.Layout().TextCount(), 2);
    EXPECT_EQ(maker.Layout().SelectedText(), 1);
    EXPECT_TRUE(maker.TextEdit()->text().isEmpty());
    // The height is read before switching to vertical, so the comparison shows that the vertical
    // layout is taller.
    const int wide = maker.Layout().Text(1)->bounds.Height();
    maker.VerticalBox()->click();
    EXPECT_GT(maker.Layout().Text(1)->bounds.Height(), wide);
    maker.ApplyColour(Qt::white);
    // offsetX is written straight into the layout, with no drag, to move the name to the right.
    maker.Layout().Text(1)->offsetX = 110;
    testkit::Screenshot(maker, QStringLiteral("cover-maker"));

    // Finish returns true as soon as the upload starts; Uploading stays true until the dialog has
    // its result.
    ASSERT_TRUE(maker.Finish());
    EXPECT_TRUE(maker.Uploading());
    ASSERT_TRUE(testkit::WaitFor([&] { return !maker.Uploading(); }, kUploadWaitMs));
    EXPECT_EQ(maker.result(), QDialog::Accepted) << testing::PrintToString(ui.Transcript());
    const std::string fid = maker.CoverAddress();
    ASSERT_FALSE(fid.empty());

    const QImage small = Served(fid);
    // The upload gives one address: the bare fid serves the 210 x 280 copy, and fid + "_1" serves
    // the 300 x 400 picture.
    const QImage full = Served(fid + "_1");
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(small.size(), QSize(210, 280));
    EXPECT_EQ(full.size(), QSize(300, 400));
    // The background fills the canvas: compare a corner no text covers.
    const QImage expected = maker.Canvas()->BackgroundPicture().scaled(
        300, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint at : {QPoint(4, 396), QPoint(296, 396), QPoint(4, 200)}) {
        EXPECT_TRUE(Near(full.pixel(at), expected.pixel(at), 28))
            << at.x() << "," << at.y() << " " << std::hex << full.pixel(at) << " "
            << expected.pixel(at);
    }
    // The red title sits in its new place, the white name on the right.
    const ui::Rect placed = maker.Layout().TextHitRect(0);
    const QRect titleArea(placed.left - 1, placed.top - 1, placed.Width(), placed.Height());
    // More than 30 red pixels in the title's final hit rect, and none in the band from y 150 to
    // 249, place the title where the drag left it.
    EXPECT_GT(CountNear(full, titleArea, red, 40), 30);
    EXPECT_EQ(CountNear(full, QRect(0, 150, 300, 100), red, 40), 0);
    const ui::Rect name = maker.Layout().TextHitRect(1);
    EXPECT_GT(CountNear(full, QRect(name.left - 1, name.top - 1, name.Width(), name.Height()),
                        Qt::white, 30),
              20);
    // The cache holds both files already.
    EXPECT_EQ(harness->files.GetStatus(fid, 0), web::kDownloadCached);
    EXPECT_EQ(harness->files.GetStatus(fid, 1), web::kDownloadCached);

    // The cover dialog shows it, and "确定" gives it to the book.
    CBookCoverDlg dialog(Covers(), ui, {bookId, "雨夜来信", fid});
    dialog.show();
    ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Picture()->pixmap().isNull(); }));
    testkit::Screenshot(dialog, QStringLiteral("cover-dialog"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(EntryCover(), fid);
    EXPECT_EQ(Lines("message: ").back(), "message: 设置封面成功！");
    // The editors' side sees it too.
    const auto record = P().AdminGet("/admin/book", {{"id", std::to_string(bookId)}});
    rapidjson::Document json;
    json.Parse(record.body.c_str());
    ASSERT_TRUE(json.IsObject() && json["book"].IsObject()) << record.body;
    EXPECT_EQ(std::string(json["book"]["cover"].GetString()), fid);
}

TEST_F(CoverDialogs, MakerRefusesToFinishWithoutABackgroundAndAsksBeforeLeaving) {
    // An empty book name leaves the layout with no texts, which lets the test check that Finish is
    // refused with nothing on the canvas.
    CExhibitDlg maker(harness->files, *images, ui, "");
    maker.show();
    EXPECT_EQ(maker.Layout().TextCount(), 0);
    // A refused Finish reports exactly one message, and the maker stays open.
    EXPECT_FALSE(maker.Finish());
    EXPECT_EQ(Lines("message: "), std::vector<std::string>{"message: 提交失败，请选择背景！"});
    EXPECT_TRUE(maker.isVisible());

    // Empty texts are not added; zoom controls only with the portrait.
    maker.AddButton()->click();
    EXPECT_EQ(maker.Layout().TextCount(), 0);
    EXPECT_FALSE(maker.ZoomInButton()->isVisibleTo(&maker));
    maker.TabButton(CExhibitDlg::Tab::Portraits)->click();
    maker.ChooseThumbnail(0);
    // Sixty steps in stop at 500%, so the zoom has an upper bound that extra clicks cannot pass.
    for (int i = 0; i < 60; ++i) {
        maker.ZoomInButton()->click();
    }
    EXPECT_EQ(maker.ZoomLabel()->text(), QStringLiteral("500%"));
    maker.RemovePortraitButton()->click();
    EXPECT_FALSE(maker.Layout().HasPortrait());
    EXPECT_FALSE(maker.ZoomInButton()->isVisibleTo(&maker));

    // Cancel asks; "取消" stays, "确定" leaves.
    maker.reject();
    // With no answer queued, the first question does not let the maker close, as this check shows;
    // after Ok is queued, the second reject closes it, and both questions appear in the
    // transcript.
    EXPECT_TRUE(maker.isVisible());
    ui.QueueAnswer(ui::Answer::Ok);
    maker.reject();
    EXPECT_FALSE(maker.isVisible());
    EXPECT_EQ(maker.result(), QDialog::Rejected);
    EXPECT_EQ(Lines("ask: ").size(), 2u);
    EXPECT_EQ(Lines("ask: ").front().rfind("ask: 当前正在编辑中，是否退出？", 0), 0u);
}

TEST_F(CoverDialogs, PicturesFromDiskAreJudgedBeforeAnythingIsSent) {
    // Sizes are chosen around the judging rules: 200 x 300 and a transparent 300 x 400 pass, 301
    // wide fails, and the 8001 x 10 PNG fails.
    const std::string good = WritePicture("good.jpg", 200, 300, "JPG");
    const std::string png = WritePicture("clear.png", 300, 400, "PNG", QColor(0, 0, 0, 0));
    const std::string wide = WritePicture("wide.jpg", 301, 400, "JPG");
    const std::string huge = WritePicture("huge.png", 8001, 10, "PNG");
    std::string truncated = (dir.Path() / "cut.jpg").string();
    {
        QFile whole(QString::fromStdString(good));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(QString::fromStdString(truncated));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // The cut file keeps the first two thirds of the good JPEG, so its header is intact but
        // its data is incomplete.
        cut.write(bytes.left(bytes.size() * 2 / 3));
    }
    const std::string text = (dir.Path() / "notes.jpg").string();
    {
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A text body under a .jpg name, so it is the content that is judged, not the extension.
        file.write("这不是图片");
    }
    // Pictures padded past a megabyte: the size in the header is judged
    // before the file's.
    const auto padded = [&](const std::string& from, const char* name) {
        QFile source(QString::fromStdString(from));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        const std::string path = (dir.Path() / name).string();
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // 1048577 zero bytes is 1 MiB plus one, so every padded file is over the limit whatever
        // the picture's size. big-wide still expects the size-in-pixels message, which shows that
        // the header dimensions are checked first.
        file.write(source.readAll() + QByteArray(1048577, '\0'));
        return path;
    };
    const std::string big = padded(good, "big.jpg");
    const std::string bigAndWide = padded(wide, "big-wide.jpg");
    const std::string missing = (dir.Path() / "missing.png").string();

    struct Case {
        std::string path;
        std::string message; // empty: accepted and uploaded
        // The default QSize is invalid and is never compared, because rejected cases continue
        // before the size check.
        QSize served;        // the "_1" file as uploaded
    };
    // good is accepted at 200 x 300: its "_1" file keeps that size, while the bare file is still
    // 300 x 400.
    const Case cases[] = {
        {good, "", {200, 300}},
        {png, "", {300, 400}},
        {wide, "上传文件不符合：宽300像素，高400像素，分辨率72像素，请重新上传！", {}},
        {huge, "上传文件不符合：宽300像素，高400像素，分辨率72像素，请重新上传！", {}},
        {truncated, "打开图片" + truncated + "失败，请重试！", {}},
        {text, "上传文件不符合：只能上传JPG或PNG格式的图片，请重新上传！", {}},
        {big, "上传文件不符合：文件大小不超过1MB，请重新上传！", {}},
        {bigAndWide, "上传文件不符合：宽300像素，高400像素，分辨率72像素，请重新上传！", {}},
        {missing, "打开图片" + missing + "失败，请重试！", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ui.ClearTranscript();
        // Each case uses a new dialog that is never shown, and the transcript is cleared first, so
        // each case sees only its own messages.
        CBookCoverDlg dialog(Covers(), ui, {bookId, "雨夜来信", ""});
        // Returns false when the file is rejected before any upload starts; the dialog's address
        // then stays empty.
        const bool started = dialog.UploadFromDisk(QString::fromStdString(c.path));
        if (!c.message.empty()) {
            EXPECT_FALSE(started);
            EXPECT_EQ(Lines("message: "), std::vector<std::string>{"message: " + c.message});
            EXPECT_TRUE(dialog.CoverAddress().empty());
            continue;
        }
        ASSERT_TRUE(started);
        ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Uploading(); }, kUploadWaitMs));
        EXPECT_TRUE(Lines("message: ").empty()) << testing::PrintToString(ui.Transcript());
        const std::string fid = dialog.CoverAddress();
        ASSERT_FALSE(fid.empty());
        // The bare file is always 300 x 400, whatever size the source picture has.
        EXPECT_EQ(Served(fid).size(), QSize(300, 400));
        const QImage original = Served(fid + "_1");
        EXPECT_EQ(original.size(), c.served);
        // A clear PNG goes up white, not black.
        if (c.path == png) {
            // The transparent source comes back white at this sample point, within a tolerance of
            // 8.
            EXPECT_TRUE(Near(original.pixel(10, 10), qRgb(255, 255, 255), 8));
        }
    }
    // Nothing was stored on the book: none of these dialogs was confirmed.
    EXPECT_EQ(EntryCover(), "");
}

TEST_F(CoverDialogs, AFailingFileServerLeavesBothDialogsOpenAndTheBookUnchanged) {
    const std::string good = WritePicture("good.jpg", 300, 400, "JPG");
    // An earlier cover is set directly through the service, so the dialog has something to keep
    // when the upload fails.
    ASSERT_TRUE(App().SetMyBookCover(bookId, "1,earliercover"));
    // The maker's background is in the cache before the server fails.
    CExhibitDlg maker(harness->files, *images, ui, "雨夜来信");
    maker.show();
    maker.ChooseThumbnail(0);
    ASSERT_TRUE(testkit::WaitFor([&] { return !maker.Canvas()->BackgroundPicture().isNull(); },
                                 kUploadWaitMs));
    // The fault is set only after the background is cached, so the failure comes from the maker's
    // upload and not from loading the background.
    FailFileServer();

    // Finish still returns true, because the upload starts; the failure is reported once it ends.
    ASSERT_TRUE(maker.Finish());
    ASSERT_TRUE(testkit::WaitFor([&] { return !maker.Uploading(); }, kUploadWaitMs));
    ASSERT_EQ(Lines("message: ").size(), 1u);
    // Only the start of the message is compared, since the error reason that follows it can vary.
    EXPECT_EQ(Lines("message: ")[0].rfind("message: 上传图片失败，请重试！ 错误原因：", 0), 0u);
    EXPECT_TRUE(maker.isVisible());
    EXPECT_TRUE(maker.FinishButton()->isEnabled());
    EXPECT_TRUE(maker.CoverAddress().empty());
    // The layout keeps its single title text, so the author can retry without redoing the cover.
    EXPECT_EQ(maker.Layout().TextCount(), 1);

    ui.ClearTranscript();
    CBookCoverDlg dialog(Covers(), ui, {bookId, "雨夜来信", "1,earliercover"});
    dialog.show();
    ASSERT_TRUE(dialog.UploadFromDisk(QString::fromStdString(good)));
    // OK is disabled while an upload runs and is enabled again once it fails.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Uploading(); }, kUploadWaitMs));
    ASSERT_EQ(Lines("message: ").size(), 1u);
    EXPECT_EQ(Lines("message: ")[0].rfind("message: 上传图片失败，请重试！ 错误原因：", 0), 0u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // A failed upload leaves the address the dialog started with.
    EXPECT_EQ(dialog.CoverAddress(), "1,earliercover");
    // Leaving without a change needs no question.
    dialog.reject();
    EXPECT_TRUE(Lines("ask: ").empty());
    EXPECT_EQ(EntryCover(), "1,earliercover");
}

TEST_F(CoverDialogs, ANewBookOnlyGetsTheAddressAndAChangedOneIsOfferedForSaving) {
    const std::string good = WritePicture("good.jpg", 300, 400, "JPG");
    // A book being created: the address comes back, nothing is stored.
    {
        // A book id of -1 means the book is not created yet: OK accepts and leaves the address in
        // the dialog, with no message and nothing stored.
        CBookCoverDlg dialog(Covers(), ui, {-1, "新书", ""});
        ASSERT_TRUE(dialog.UploadFromDisk(QString::fromStdString(good)));
        ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Uploading(); }, kUploadWaitMs));
        ASSERT_FALSE(dialog.CoverAddress().empty());
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(Lines("message: ").empty());
        EXPECT_EQ(EntryCover(), "");
    }
    // An existing book: leaving with a new picture asks; "否" drops it.
    CBookCoverDlg dialog(Covers(), ui, {bookId, "雨夜来信", ""});
    dialog.show();
    ASSERT_TRUE(dialog.UploadFromDisk(QString::fromStdString(good)));
    ASSERT_TRUE(testkit::WaitFor([&] { return !dialog.Uploading(); }, kUploadWaitMs));
    const std::string fid = dialog.CoverAddress();
    // "否" rejects the dialog and leaves the entry unchanged; the same dialog is then shown again
    // to try "是".
    ui.QueueAnswer(ui::Answer::No);
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(EntryCover(), "");
    // "是" stores it as "确定" would.
    dialog.show();
    ui.QueueAnswer(ui::Answer::Yes);
    dialog.reject();
    // "是" stores the cover and ends the dialog as Accepted, as OK would.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(EntryCover(), fid);
    EXPECT_EQ(Lines("ask: ").size(), 2u);
    EXPECT_EQ(Lines("ask: ").front().rfind("ask: 当前设置的图片没有保存，是否保存？", 0), 0u);
}

TEST_F(CoverDialogs, TheDetailsFormsCoverButtonChangesTheCoverAndKeepsIt) {
    const std::string good = WritePicture("good.jpg", 300, 400, "JPG");
    // The form gets the file source for showing covers and the services for changing them; both
    // are set before AskDetails runs.
    publishing::CBookReviewCommitDlg form(ui, ui);
    form.SetCoverSource(&harness->files);
    form.SetCoverServices(Covers());
    library::NewBookProperties values;
    values.name = "雨夜来信";
    values.penName = "夜行人";
    values.description = "雨夜里的一封信，改变了一座小城的命运。";
    library::BookDetailsContext context;
    context.bookId = bookId;
    context.currentPenName = "夜行人";
    std::string chosen;
    // Each modal blocks inside the previous call. The form's handler therefore registers the cover
    // dialog's handler before it clicks the cover button, which opens that dialog modally.
    testkit::OnNextModal([&](QWidget& modal) {
        auto* shown = qobject_cast<publishing::CBookReviewCommitDlg*>(&modal);
        ASSERT_NE(shown, nullptr);
        testkit::OnNextModal([&](QWidget& cover) {
            auto* dialog = qobject_cast<CBookCoverDlg*>(&cover);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->UploadFromDisk(QString::fromStdString(good)));
            ASSERT_TRUE(testkit::WaitFor([&] { return !dialog->Uploading(); }, kUploadWaitMs));
            chosen = dialog->CoverAddress();
            dialog->OkButton()->click();
        });
        shown->CoverButton()->click();
        // The cover dialog stored it on the book already.
        EXPECT_EQ(EntryCover(), chosen);
        shown->CreateButton()->click();
    });
    // AskDetails returns once CreateButton closes the form, and it writes the form's values back
    // into values.
    ASSERT_TRUE(form.AskDetails(values, context));
    ASSERT_FALSE(chosen.empty());
    // The form hands back the new cover, so the details command finds
    // nothing to send and does not put the old one back.
    EXPECT_EQ(values.cover, chosen);
    EXPECT_EQ(EntryCover(), chosen);
}

TEST_F(CoverDialogs, TheBookListShowsTheSelectedBooksCover) {
    const std::string good = WritePicture("good.jpg", 300, 400, "JPG");
    std::string fid;
    // Both paths go up under a single fid, which is then set as the book's cover.
    ASSERT_TRUE(harness->files.UploadFiles({good, good}, fid));
    ASSERT_TRUE(App().SetMyBookCover(bookId, fid));
    library::AppServiceBookCloud cloud(App());
    library::CBookListDlg list(cloud, ui, [] { return std::int64_t{-1}; });
    list.SetCoverSource(&harness->files);
    list.Prepare(0);
    ASSERT_TRUE(list.Cover()->isVisibleTo(&list));
    // With no row selected, the cover label shows placeholder text instead of a picture.
    EXPECT_EQ(list.Cover()->text(), QStringLiteral("暂无封面"));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < list.List()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list.List()->topLevelItem(i);
        // Each row keeps its book id as UserRole data; if several rows match, the last one is
        // used.
        if (item->data(0, Qt::UserRole).toLongLong() == bookId) {
            row = item;
        }
    }
    ASSERT_NE(row, nullptr);
    row->setSelected(true);
    // Selecting a row loads the cover picture asynchronously, so the test waits for it;
    // deselecting clears the picture at once.
    ASSERT_TRUE(testkit::WaitFor([&] { return !list.Cover()->pixmap().isNull(); }, kUploadWaitMs));
    row->setSelected(false);
    EXPECT_TRUE(list.Cover()->pixmap().isNull());
}

} // namespace
