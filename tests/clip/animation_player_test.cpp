// The player widget on the offscreen platform: the compiled-in clips, a
// small clip of known pixels for placement and transparency, and bad input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "shell/clip/animation_player.h"
#include "shell/clip/avi_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Plays clips in a real AnimationPlayer widget and reads the result back through its counters, its
// pixmap or a grab of its parent. The fixture keeps one QApplication for the process and gives
// each test its own temporary directory. Pixel indices go through writeSmallClip into an AVI file
// whose path is handed to open(), while the longer clips come from the compiled-in resources.
// Frames advance on a timer, so tests that need progress must run the event loop with QTest's
// waiting functions.
class AnimationPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Widgets need a QApplication, and a process may hold just one. The statics keep argc and
        // argv alive as long as the application, which refers to them.
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "clip_tests";
            static char* argv[] = {name, nullptr};
            static QApplication app(argc, argv);
        }
    }

    // A clip file of frames of 4 × 4 pixels: index 0 red (the background in
    // the top-left corner), 1 blue; 1 ms per frame.
    std::string writeSmallClip(const std::vector<std::vector<std::uint8_t>>& frames) {
        // Each frame needs exactly 16 indices below 2, top row first; writeAviClip throws on other
        // input.
        ClipPictures pictures{4, 4, 1000, {0xff0000, 0x0000ff}, frames};
        const std::vector<std::uint8_t> bytes = writeAviClip(pictures);
        const std::string path = dir_.path() + "small.avi";
        writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    TempDir dir_;
};

TEST_F(AnimationPlayerTest, OpensTheCompiledInClips) {
    const struct {
        const char* path;
        int frames;
        int interval;
        QSize size;
    } clips[] = {
        {":/clips/153.avi", 15, 100, {60, 60}},
        {":/clips/136.avi", 5, 300, {131, 273}},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.path);
        AnimationPlayer player(nullptr);
        ASSERT_TRUE(player.open(clip.path)) << player.errorText().toStdString();
        EXPECT_EQ(player.frameCount(), clip.frames);
        EXPECT_EQ(player.frameInterval(), clip.interval);
        EXPECT_EQ(player.pixmap().size(), clip.size);
        // The corner has the background colour, so it is already transparent in the first picture,
        // before play().
        EXPECT_EQ(player.pixmap().toImage().pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(AnimationPlayerTest, PlaysOnItsTimerAndStartsOverAfterTheLastFrame) {
    AnimationPlayer player(nullptr);
    ASSERT_TRUE(player.open(":/clips/153.avi"));
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentFrame(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentFrame() > 0; }, 5000));

    const std::string path = writeSmallClip({{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                             {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                             {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    ASSERT_TRUE(player.open(QString::fromStdString(path)));
    EXPECT_FALSE(player.isPlaying());  // opening stops the old clip
    player.play();
    int last = player.currentFrame();
    bool startedOver = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A wrap shows as a falling frame number. The poll may skip frames: samples 1, 2, 1
            // prove it as well as 2, 0.
            startedOver = startedOver || player.currentFrame() < last;
            last = player.currentFrame();
            return startedOver;
        },
        5000));
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(AnimationPlayerTest, CentresThePictureWithATransparentBackground) {
    // Frame: red border column and row at the top left, blue elsewhere.
    const std::string path = writeSmallClip({{0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}});
    QWidget parent;
    // Without this the parent would not paint its Window colour, and nothing green would show
    // through.
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    parent.setPalette(palette);
    parent.resize(20, 20);
    auto* player = new AnimationPlayer(&parent);
    player->setGeometry(0, 0, 20, 20);
    ASSERT_TRUE(player->open(QString::fromStdString(path)));

    const QImage shown = parent.grab().toImage();
    // The 4 × 4 picture in a 20 × 20 widget starts at (20 - 4) / 2 = 8, so it covers 8 to 11 both
    // ways.
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::green));  // outside the picture
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::green));  // the clip's red background
    EXPECT_EQ(shown.pixelColor(10, 8), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(9, 9), QColor(Qt::blue));  // the picture, centred
    EXPECT_EQ(shown.pixelColor(11, 11), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(12, 12), QColor(Qt::green));  // past its other edge
}

TEST_F(AnimationPlayerTest, RefusesWhatItCannotPlay) {
    const std::string garbage = dir_.path() + "garbage.avi";
    // The length is explicit because the literal holds NUL bytes. The RIFF size fits, 24 - 8 = 16,
    // but the header list is empty.
    writeFile(garbage, std::string("RIFF\x10\0\0\0AVI LIST\x04\0\0\0hdrl", 24));
    for (const QString& path :
         {QString::fromStdString(garbage), QStringLiteral(":/clips/999.avi")}) {
        SCOPED_TRACE(path.toStdString());
        AnimationPlayer player(nullptr);
        EXPECT_FALSE(player.open(path));
        EXPECT_FALSE(player.errorText().isEmpty());
        EXPECT_EQ(player.frameCount(), 0);
        player.play();
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST_F(AnimationPlayerTest, StopsWhenDestroyed) {
    auto player = std::make_unique<AnimationPlayer>(nullptr);
    ASSERT_TRUE(player->open(":/clips/153.avi"));
    player->play();
    // QPointer turns null when the timer is deleted, so it can be checked after the player is
    // gone.
    const QPointer<QTimer> timer = player->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    player.reset();
    EXPECT_TRUE(timer.isNull());
    // Longer than the clip's 100 ms interval, so a surviving timer would fire here.
    QTest::qWait(150);  // no timer left behind to fire into freed memory
}

}  // namespace
