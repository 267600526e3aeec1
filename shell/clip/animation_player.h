// A label that plays an 8-bit AVI clip (see avi_clip.h) in a loop. The
// picture is centred in the label; the background colour, the colour of the
// first frame's top-left pixel, is shown transparent in every frame, so the
// parent shows through. Playing stops when the widget is destroyed.
#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>

class QTimer;

class AnimationPlayer : public QLabel {
    Q_OBJECT

  public:
    explicit AnimationPlayer(QWidget* parent = nullptr);

    // Stops playing and loads the clip at resourcePath (":/clips/153.avi" or a
    // file name), decoding every frame once; shows the first frame. Returns
    // false, with errorText() set and no frames, when the clip cannot be read
    // or is malformed.
    bool open(const QString& resourcePath);

    // Plays from the first frame to the last, repeating without end, one
    // frame per the clip's frame time. Does nothing without an open clip.
    void play();
    void stop();

    bool isPlaying() const;
    int frameCount() const { return static_cast<int>(frames_.size()); }
    int currentFrame() const { return current_; }
    int frameInterval() const;  // milliseconds
    const QString& errorText() const { return errorText_; }

  private slots:
    void showNextFrame();

  private:
    void showFrame(int index);

    QTimer* timer_;
    QList<QPixmap> frames_;
    int current_ = 0;
    QString errorText_;
};
