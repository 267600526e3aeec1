/*
 * Decodes a whole clip into pixmaps when it is opened, so that playing only swaps pictures. open
 * reads the file, has each frame decoded in turn and sets the timer's interval; play starts the
 * timer, whose timeout leads through showNextFrame to showFrame. frames_ and current_ are the
 * state they share.
 */
#include "shell/clip/animation_player.h"

#include <QFile>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <span>
#include <vector>

#include "shell/clip/avi_clip.h"

namespace {

// The frame as an image whose pixels of the transparent colour have alpha 0.
QImage toImage(const AviClip& clip, const std::vector<std::uint8_t>& pixels,
               const QList<QRgb>& colorTable) {
    QImage image(clip.width, clip.height, QImage::Format_Indexed8);
    image.setColorTable(colorTable);
    const auto width = static_cast<std::size_t>(clip.width);
    // Copied row by row because QImage pads its scan lines to 32 bits, while pixels is packed
    // without gaps.
    for (int row = 0; row < clip.height; ++row) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * width), width,
                    image.scanLine(row));
    }
    return image;
}

}  // namespace

AnimationPlayer::AnimationPlayer(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setAlignment(Qt::AlignCenter);
    connect(timer_, &QTimer::timeout, this, &AnimationPlayer::showNextFrame);
}

bool AnimationPlayer::open(const QString& resourcePath) {
    stop();
    frames_.clear();
    current_ = 0;
    clear();
    errorText_.clear();

    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText_ = resourcePath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const AviReadResult read =
        readAviClip(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())));
    if (!read.clip) {
        errorText_ = resourcePath + QStringLiteral(": ") + QString::fromStdString(read.error);
        return false;
    }
    const AviClip& clip = *read.clip;

    // One buffer serves all frames and is not cleared between them: a frame may leave pixels
    // unwritten, and these must still show the previous picture. Hence the frames are decoded in
    // order from 0.
    std::vector<std::uint8_t> pixels(clip.pixelCount());
    QList<QRgb> colorTable;
    QList<QPixmap> frames;
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        if (std::string error = decodeFrame(clip, i, pixels); !error.empty()) {
            errorText_ = resourcePath + QStringLiteral(": frame %1: ").arg(i) +
                         QString::fromStdString(error);
            return false;
        }
        // The first frame settles the transparent colour for the whole clip. Colours are compared,
        // not indices, so every palette entry with the same RGB value becomes transparent.
        if (i == 0) {
            const std::uint32_t transparent = clip.color(pixels[0]);
            for (int index = 0; index < 256; ++index) {
                const std::uint32_t rgb = clip.color(static_cast<std::uint8_t>(index));
                colorTable.append(rgb == transparent ? qRgba(0, 0, 0, 0) : (0xff000000U | rgb));
            }
        }
        frames.append(QPixmap::fromImage(toImage(clip, pixels, colorTable)));
    }
    // Set only after every frame has been decoded; a failure above leaves the player empty.
    frames_ = std::move(frames);
    // Rounds to the nearest millisecond, 66667 microseconds to 67, and keeps at least 1, since a
    // timer of 0 would fire without pause.
    timer_->setInterval(
        static_cast<int>(std::max<std::uint32_t>(1, (clip.microSecondsPerFrame + 500) / 1000)));
    showFrame(0);
    return true;
}

void AnimationPlayer::play() {
    if (frames_.isEmpty()) {
        return;
    }
    showFrame(0);
    timer_->start();
}

void AnimationPlayer::stop() {
    timer_->stop();
}

bool AnimationPlayer::isPlaying() const {
    return timer_->isActive();
}

int AnimationPlayer::frameInterval() const {
    return timer_->interval();
}

void AnimationPlayer::showNextFrame() {
    // frameCount() is not 0 here: play starts the timer only when there are frames, and open stops
    // it before clearing them.
    showFrame((current_ + 1) % frameCount());
}

void AnimationPlayer::showFrame(int index) {
    current_ = index;
    setPixmap(frames_[index]);
}
