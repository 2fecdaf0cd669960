// The phone preview window on the offscreen platform: what it draws, what a
// click and the wheel do, and a book's own skin fetched from yarnly-local.

#include "book/CBook.h"
#include "preview/ui/CBookPreviewDlg.h"
#include "preview/ui/QtWrappedTextMeasure.h"
#include "services/ServerRegistry.h"
#include "shell/ui/ResourceArchive.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"
#include "web/CloudFileManager.h"
#include "web/StyleCatalogue.h"

#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using preview::CBookPreviewDlg;
using preview::PreviewEntry;

// Colour the grabbed image must show in the bands above and below the phone. It is compared with
// raw ARGB32 pixels, so the alpha byte has to match as well.
constexpr QRgb kBand = 0xFFE3E3E5;

// Builds a shown dialog that uses the runtime resource archive and the default skin. It records
// each selectNode and click callback in the vectors below, so tests can check what the dialog
// reported.
class PreviewWindow {
public:
    // A caller's setup keeps its styles, files and styleOf. The constructor overwrites resources,
    // defaultSkinPath, both callbacks and downloadPollMs, so a caller's values for those are lost.
    explicit PreviewWindow(CBookPreviewDlg::Setup setup = {}) {
        // This uses EXPECT rather than ASSERT because googletest does not allow ASSERT_* in a
        // constructor.
        EXPECT_TRUE(shell::ResourceArchive::Open(TALELOOM_RUNTIME_DIR "/resource.zip"));
        setup.resources = &shell::ResourceArchive::Images();
        setup.defaultSkinPath = TALELOOM_RUNTIME_DIR "/images/preview/default.zip";
        // Both callbacks capture this, so the records land in this object and the window must stay
        // where it was built.
        setup.selectNode = [this](int item) { selected.push_back(item); };
        // Each click becomes one "tag bookId" string. For example, tag btn_preview_click with book
        // 32 gives "btn_preview_click 32".
        setup.click = [this](std::string_view tag, std::string_view bookId) {
            clicks.push_back(std::string(tag) + " " + std::string(bookId));
        };
        setup.downloadPollMs = 20;
        dlg = std::make_unique<CBookPreviewDlg>(std::move(setup));
        // The probed pixels (2,2), (172,795) and (10,400) and the wheel point (172,400) all assume
        // this 344 x 800 client.
        dlg->resize(344, 800);
        dlg->show();
    }

    // The grab is converted to ARGB32 so that pixel() values compare with kBand whatever format
    // the grab produced.
    QImage Paint() { return dlg->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Turns an entry's layout rect centre into widget coordinates by adding the scroll offset. A
    // rect from 466 to 530 with offset -98 gives y 498 - 98 = 400. A missing item adds a non-fatal
    // failure and returns (0,0).
    QPoint CentreOf(int item) const {
        for (const PreviewEntry& e : dlg->Layout().Entries()) {
            if (e.item == item) {
                return {(e.rect.left + e.rect.right) / 2,
                        (e.rect.top + e.rect.bottom) / 2 + dlg->Layout().ScrollOffset()};
            }
        }
        ADD_FAILURE() << "no entry for " << item;
        return {};
    }

    // Gives states in entry order: 0 for a normal box, 1 for the chosen option and 2 for the other
    // options of its group.
    std::vector<int> States() const {
        std::vector<int> out;
        for (const PreviewEntry& e : dlg->Layout().Entries()) {
            out.push_back(e.state);
        }
        return out;
    }

    std::unique_ptr<CBookPreviewDlg> dlg;
    std::vector<int> selected;
    std::vector<std::string> clicks;
};

TEST(PreviewDlg, DrawsThePhoneAroundTheStoryInTheDefaultSkin) {
    PreviewWindow window;
    auto book = editortest::MakeBook("0t?1,2,3,4 1o>5 2o 3o 4o 5t", 31);
    // The window has no styleOf, so the dialog stays on the default skin and its style.
    window.dlg->ShowNode(book.get(), 0);
    EXPECT_EQ(window.dlg->SkinPath().toStdString(),
              TALELOOM_RUNTIME_DIR "/images/preview/default.zip");
    EXPECT_EQ(window.dlg->TextStyle().fontcolor, "#2F3A4A");
    EXPECT_EQ(window.dlg->TextStyle().stretch, 1);
    // Node 0 and its four options give five entries.
    ASSERT_EQ(window.dlg->Layout().Entries().size(), 5u);

    const QImage image = window.Paint();
    // The bands above and below the screen, and the phone's body around it.
    EXPECT_EQ(image.pixel(2, 2), kBand);
    EXPECT_EQ(image.pixel(172, 795), kBand);
    // x 10 lies left of the screen, so it samples the phone's frame.
    const QColor body = QColor::fromRgb(image.pixel(10, 400));
    EXPECT_LT(body.lightness(), 90) << "the phone's frame is dark";
    // The screen shows the skin, not the band colour, and the buttons their
    // own colour.
    const QPoint option = window.CentreOf(2);
    // A point 20 above option 2's centre is still inside the screen, so it must show skin pixels
    // rather than the band.
    EXPECT_NE(image.pixel(option.x(), option.y() - 20), kBand);
    // An option button is drawn in a different colour from node 0's text box.
    EXPECT_NE(image.pixel(option), image.pixel(window.CentreOf(0).x(), window.CentreOf(0).y()));
    testkit::Screenshot(*window.dlg, "preview-four-options");
}

TEST(PreviewDlg, ClickOnAnOptionPlaysItAndSelectsItInTheEditor) {
    PreviewWindow window;
    auto book = editortest::MakeBook("0t?1,2 1o>3 2o>4 3t 4t!", 32);
    window.dlg->ShowNode(book.get(), 0);
    // Before any click, only node 0 and its two options are shown, all normal.
    ASSERT_EQ(window.States(), (std::vector<int>{0, 0, 0}));

    // The click position comes from the layout plus the scroll offset, so it hits option 2
    // whatever scrolling happened.
    QTest::mouseClick(window.dlg.get(), Qt::LeftButton, {}, window.CentreOf(2));
    EXPECT_EQ(window.selected, (std::vector<int>{2}));
    // Option 2 is now chosen, option 1 is marked as not taken, and option 2's continuation (item
    // 4) is appended.
    EXPECT_EQ(window.States(), (std::vector<int>{0, 2, 1, 0}));
    EXPECT_EQ(window.dlg->Layout().Entries().back().item, 4);
    // Exactly one click is reported, and the number given to MakeBook reappears as the book id.
    EXPECT_EQ(window.clicks, (std::vector<std::string>{"btn_preview_click 32"}));
    // The story-line end says so.
    EXPECT_EQ(window.dlg->Layout().EntryText(window.dlg->Layout().Entries().back()),
              preview::PreviewLayout::kEndText);

    // A click beside the screen does nothing.
    QTest::mouseClick(window.dlg.get(), Qt::LeftButton, {}, QPoint(5, 400));
    // (5,400) lies outside the screen, so no second selection is recorded.
    EXPECT_EQ(window.selected.size(), 1u);
}

TEST(PreviewDlg, WheelStopsAtTheStoryStartAndMovesOtherwise) {
    PreviewWindow window;
    std::string chain;
    for (int i = 0; i < 20; ++i) {
        chain += std::to_string(i) + "t>" + std::to_string(i + 1) + " ";
    }
    chain += "20t";
    auto book = editortest::MakeBook(chain, 33);
    window.dlg->ShowNode(book.get(), 0);
    // Sends one vertical wheel event at the client centre. A positive delta moves toward the story
    // start.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(172, 400), window.dlg->mapToGlobal(QPointF(172, 400)), {},
                          QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.dlg.get(), &event);
    };
    // Node 0 is the chain's first node, so scrolling up leaves the offset at 0.
    wheel(120); // nothing above the start
    EXPECT_EQ(window.dlg->Layout().ScrollOffset(), 0);
    // Each 120 of delta moves 20 pixels: -240 gives -40, then +120 brings it back to -20.
    wheel(-240);
    EXPECT_EQ(window.dlg->Layout().ScrollOffset(), -40);
    wheel(120);
    EXPECT_EQ(window.dlg->Layout().ScrollOffset(), -20);
}

TEST(PreviewDlg, BoxesFitTheirWrappedTextAndItsLineBreaks) {
    const preview::QtWrappedTextMeasure measure;
    // One line is taller than the 14-pixel font, because line spacing is included.
    const int oneLine = measure.WrappedHeight("雨夜", "宋体", 14, 238);
    EXPECT_GT(oneLine, 14);
    // A story wait's blank lines break its lines on the phone as well.
    EXPECT_EQ(measure.WrappedHeight("雨夜\r\n\r\n门", "宋体", 14, 238), 3 * oneLine);
    EXPECT_EQ(measure.WrappedHeight("雨夜\n\n门", "宋体", 14, 238), 3 * oneLine);
    // 300 characters cannot fit in a 238-pixel width in fewer than four lines.
    const std::string longText(300, 'x');
    const int tall = measure.WrappedHeight(longText, "宋体", 14, 238);
    EXPECT_GT(tall, 3 * oneLine);

    PreviewWindow window;
    auto book = editortest::MakeBook("0t>1 1t", 37);
    ASSERT_TRUE(book->SetText(book->FindItem(1), longText));
    window.dlg->ShowNode(book.get(), 1);
    ASSERT_EQ(window.dlg->Layout().Entries().size(), 2u);
    // A long text's box is its measured height plus 4 plus 32. Short texts get a larger minimum
    // instead, which is why a 300-character text is used here.
    EXPECT_EQ(window.dlg->Layout().Entries()[1].rect.Height(), tall + 4 + 32);
}

TEST(PreviewDlg, ShowingNothingClearsTheScreen) {
    PreviewWindow window;
    auto book = editortest::MakeBook("0t>1 1t", 34);
    window.dlg->ShowNode(book.get(), 1);
    ASSERT_FALSE(window.dlg->Layout().Entries().empty());
    // An index of -1 empties the layout even with the same book still set.
    window.dlg->ShowNode(book.get(), -1);
    EXPECT_TRUE(window.dlg->Layout().Entries().empty());
    // A null book empties the layout too.
    window.dlg->ShowNode(nullptr, -1);
    EXPECT_TRUE(window.dlg->Layout().Entries().empty());
    (void)window.Paint(); // draws the empty phone
}

// ---------------------------------------------------------------- yarnly-local

class PreviewSkinDownload : public testkit::PlatformTest {
protected:
    // Points the registry at the local platform's gate, then refreshes the servers and the style
    // catalogue that uses them. Downloads are started before any dialog asks for a skin.
    void SetUp() override {
        registry.SetGates({{"127.0.0.1", P().GetPorts().gate}});
        ASSERT_TRUE(registry.RefreshAll());
        ASSERT_TRUE(styles.RefreshStyles());
        files.StartDownloads();
    }

    // styleOf returns chosen once it is set, otherwise the fixed style. Assigning chosen in a test
    // therefore switches the template for the dialog's next ShowNode.
    CBookPreviewDlg::Setup WithStyle(const std::string& style) {
        CBookPreviewDlg::Setup setup;
        setup.styles = &styles;
        setup.files = &files;
        setup.styleOf = [this, style](const book::CBook&) {
            return chosen.empty() ? style : chosen;
        };
        return setup;
    }

    testkit::TempDir temp;
    services::ServerRegistry registry;
    web::StyleCatalogue styles{registry};
    // The file cache lives under the temp directory, which is declared first: it is created before
    // the cache and destroyed after it.
    web::CloudFileManager files{registry, temp / "CloudFile"};
    std::string chosen;
};

TEST_F(PreviewSkinDownload, BookSkinArrivesAfterTheDownloadAndFollowsTheTemplate) {
    PreviewWindow window(WithStyle("星夜"));
    auto book = editortest::MakeBook("0t?1,2 1o 2o", 35);
    window.dlg->ShowNode(book.get(), 0);
    // The default skin while the book's own downloads.
    EXPECT_TRUE(window.dlg->IsWaitingForSkin());
    EXPECT_EQ(window.dlg->TextStyle().fontcolor, "#2F3A4A");
    // Waits up to 10000 ms for the dialog to stop waiting.
    ASSERT_TRUE(testkit::WaitFor([&] { return !window.dlg->IsWaitingForSkin(); }, 10000));
    // The skin path becomes the cached local file for the style's skin file id.
    EXPECT_EQ(window.dlg->SkinPath().toStdString(),
              files.GetLocalPath(styles.FindStyleSkinFid("星夜"), 0));
    EXPECT_EQ(window.dlg->TextStyle().fontcolor, "#E8ECF8");
    testkit::Screenshot(*window.dlg, "preview-skin-night");

    // The template changes: the next node shown brings the new skin.
    chosen = "暮色";
    window.dlg->ShowNode(book.get(), 1);
    ASSERT_TRUE(testkit::WaitFor([&] { return !window.dlg->IsWaitingForSkin(); }, 10000));
    EXPECT_EQ(window.dlg->TextStyle().fontcolor, "#4A2E1F");
}

TEST_F(PreviewSkinDownload, MissingSkinFileGivesTheDefault) {
    // The fault makes the file service answer 404, and status 200 confirms the fault was set.
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "file"}, {"result_code", "404"}}).status,
              200);
    PreviewWindow window(WithStyle("竹林"));
    auto book = editortest::MakeBook("0t>1 1t", 36);
    window.dlg->ShowNode(book.get(), 0);
    // Waiting also ends when the download fails.
    ASSERT_TRUE(testkit::WaitFor([&] { return !window.dlg->IsWaitingForSkin(); }, 10000));
    // After a failed download the dialog keeps the default skin path and its text colour.
    EXPECT_EQ(window.dlg->SkinPath().toStdString(),
              TALELOOM_RUNTIME_DIR "/images/preview/default.zip");
    EXPECT_EQ(window.dlg->TextStyle().fontcolor, "#2F3A4A");
}

} // namespace
