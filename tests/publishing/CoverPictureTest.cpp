// The cover picture of the book forms against a real yarnly-local's file
// server: the small copy of an upload, the texts while it loads and after a
// failure, and a click that tries again.

#include "publishing/ui/CoverPicture.h"

#include "services/ServerRegistry.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "web/CloudFileManager.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CoverPictureTest : public testkit::PlatformTest {
protected:
    void SetUp() override {
        registry.SetGates({{"127.0.0.1", P().GetPorts().gate}});
        ASSERT_TRUE(registry.RefreshAll());
        files.StartDownloads();
    }

    // Uploads a cover and its small copy as the cover maker does; the fid.
    std::string UploadCover() {
        const auto write = [this](const char* name, int width, int height) {
            QImage image(width, height, QImage::Format_RGB32);
            image.fill(QColor(0x6C, 0x8E, 0xBF));
            const std::string path = (temp / name).string();
            EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG"));
            return path;
        };
        std::string fid;
        const core::ServiceResult uploaded =
            files.UploadFiles({write("cover.jpg", 360, 480), write("cover_1.jpg", 210, 280)}, fid);
        EXPECT_TRUE(uploaded) << uploaded.error;
        return fid;
    }

    testkit::TempDir temp;
    services::ServerRegistry registry;
    web::CloudFileManager files{registry, temp / "CloudFile"};
};

TEST_F(CoverPictureTest, ShowsTheSmallCopyOnceItIsDownloaded) {
    const std::string fid = UploadCover();
    ASSERT_FALSE(fid.empty());
    publishing::CoverPicture picture;
    picture.SetSource(&files);
    picture.SetPollMs(10);
    picture.ShowCover(fid); // "_1" is added
    if (picture.pixmap().isNull()) {
        EXPECT_EQ(picture.text(), QStringLiteral("等待下载..."));
    }
    ASSERT_TRUE(testkit::WaitFor([&] { return !picture.pixmap().isNull(); }));
    EXPECT_EQ(files.GetStatus(fid, 1), web::kDownloadCached);
    // An address that already names the small copy is the same picture.
    picture.ShowCover(fid + "_1");
    EXPECT_FALSE(picture.pixmap().isNull());
    picture.ShowCover("");
    EXPECT_TRUE(picture.pixmap().isNull());
    EXPECT_EQ(picture.text(), QStringLiteral("暂无封面"));
}

TEST_F(CoverPictureTest, FailedDownloadOffersAnotherTry) {
    publishing::CoverPicture picture;
    picture.SetSource(&files);
    picture.SetPollMs(10);
    picture.ShowCover("9,nosuchcover");
    ASSERT_TRUE(
        testkit::WaitFor([&] { return picture.text() == QStringLiteral("重试..."); }, 10000));
    // A click asks again; it fails again the same way.
    QTest::mouseClick(&picture, Qt::LeftButton);
    ASSERT_TRUE(
        testkit::WaitFor([&] { return picture.text() == QStringLiteral("重试..."); }, 10000));
    EXPECT_TRUE(picture.pixmap().isNull());
}

TEST(CoverPictureText, WithoutAFileCacheTheAddressIsShown) {
    publishing::CoverPicture picture;
    picture.ShowCover("3,abc");
    EXPECT_EQ(picture.text(), QStringLiteral("3,abc_1"));
    picture.ShowCover("");
    EXPECT_EQ(picture.text(), QStringLiteral("暂无封面"));
}

} // namespace
