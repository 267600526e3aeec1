// The dedication dialog: its line, its animation and the ways to close it.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "shell/applikation.h"
#include "shell/clip/animation_player.h"
#include "shell/ui/widmung_dlg.h"
#include "tests/ui/ui_test_support.h"

namespace {
// Constructed before main runs, so before QTEST_MAIN creates the QApplication and before
// initTestCase redirects the settings directories.
CApplikation theApp;
}

class WidmungDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void showsTheDedicationAndPlaysClip136();
    void closes_data();
    void closes();

  private:
    // A pointer, so that the directories are set up in initTestCase and live until the test object
    // is destroyed, after the last test.
    std::unique_ptr<PrivateConfigHome> configHome_;
};

void WidmungDlgTest::initTestCase() {
    configHome_ = std::make_unique<PrivateConfigHome>();
}

void WidmungDlgTest::showsTheDedicationAndPlaysClip136() {
    CWidmungDlg widmung;
    QVERIFY(widmung.initDialog());
    QCOMPARE(widmung.windowTitle(), QStringLiteral("Widmung"));
    QCOMPARE(widmung.size(), widmung.units().size(91, 190));

    const auto* line = widmung.findChild<QLabel*>(QStringLiteral("ctlText"));
    QCOMPARE(line->text(), QString::fromUtf8("Für alle ZELVO-User"));
    QVERIFY(line->alignment() & Qt::AlignHCenter);
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());

    const auto* frame = widmung.findChild<QLabel*>(QStringLiteral("ctlFrame"));
    QCOMPARE(frame->geometry(), widmung.units().rect(1, 14, 89, 159));
    const auto* animation = widmung.findChild<AnimationPlayer*>(QStringLiteral("ctlAnimation"));
    QVERIFY(animation != nullptr);
    QCOMPARE(animation->parentWidget(), frame);
    QCOMPARE(animation->geometry(), frame->rect());
    QCOMPARE(animation->frameCount(), 5);
    QCOMPARE(animation->frameInterval(), 300);
    QVERIFY(animation->isPlaying());
    // Polls inside the event loop, since the player's timer needs it to run. At 300 ms a frame,
    // frames 1 to 4 fill 1200 of every 1500 ms, so polling catches one.
    QTRY_VERIFY(animation->currentFrame() > 0);
}

void WidmungDlgTest::closes_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter presses OK")
        << Qt::Key_Return << Qt::KeyboardModifiers() << int(QDialog::Accepted);
    QTest::newRow("Alt+O presses OK")
        << Qt::Key_O << Qt::KeyboardModifiers(Qt::AltModifier) << int(QDialog::Accepted);
    QTest::newRow("Escape") << Qt::Key_Escape << Qt::KeyboardModifiers() << int(QDialog::Rejected);
}

void WidmungDlgTest::closes() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, result);
    CWidmungDlg widmung;
    // Tells a dialog that the key closed from one that the fallback below ended.
    bool closedByKey = false;
    // Must exist before exec(), which blocks: the watcher's timer fires inside the dialog's own
    // event loop and sends the key from there.
    OnModal<CWidmungDlg> press([&](CWidmungDlg* dialog) {
        if (QTest::qWaitForWindowActive(dialog)) {
            QTest::keyClick(dialog, key, modifiers);
        }
        // A mnemonic presses its button with a short animation.
        closedByKey = QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000);
        // Without this a key that does nothing would leave exec() running for good. The result -1
        // is neither Accepted (1) nor Rejected (0), so the comparison below fails.
        if (!closedByKey) {
            dialog->done(-1);
        }
    });
    QCOMPARE(widmung.exec(), result);
    QVERIFY(closedByKey);
}

QTEST_MAIN(WidmungDlgTest)
#include "widmung_dlg_test.moc"
