// The about box: its texts from the version data, its animation, the way to
// the dedication dialog and the help key.
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "shell/applikation.h"
#include "shell/clip/animation_player.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/widmung_dlg.h"
#include "tests/ui/ui_test_support.h"

namespace {

// QTEST_MAIN supplies this program's main, so the application object is defined here; as a global
// it exists before main creates the QApplication.
CApplikation theApp;

QLabel* label(const QWidget& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name));
}

}  // namespace

// Each test builds its own CAboutDlg and calls initDialog() before it looks at the controls, which
// it finds by object name. Qt Test runs a slot once for each row of the _data slot of the same
// name.
class AboutDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void showsTheVersionData();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void playsClip153InControl1012();
    void doubleClicks_data();
    void doubleClicks();
    void helpKeyIsHandedOn();

  private:
    // Made in initTestCase() and kept until the test object goes, so it outlasts the dialogs,
    // which live on the stack of single tests.
    std::unique_ptr<PrivateConfigHome> configHome_;
};

void AboutDlgTest::initTestCase() {
    configHome_ = std::make_unique<PrivateConfigHome>();
}

void AboutDlgTest::showsTheVersionData() {
    CAboutDlg about;
    QVERIFY(about.initDialog());
    QCOMPARE(about.windowTitle(), QString::fromUtf8("Info über about_dlg_test"));
    QCOMPARE(label(about, "ctlVersion")->text(), QStringLiteral("Version (1.0.3.1)"));
    QCOMPARE(label(about, "ctlCopyright")->text(), QString::fromUtf8(ZELVO_EXPECTED_COPYRIGHT));
    QCOMPARE(label(about, "ctlComments")->text(), QStringLiteral("Tabelleninhalt => Log-Dateien"));
    QCOMPARE(label(about, "ctlFeedback")->text(), QString::fromUtf8(ZELVO_EXPECTED_FEEDBACK));
    QVERIFY(!label(about, "ctlIcon")->pixmap().isNull());
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("ctlOk"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
}

// The first row leaves the application font alone; the second sets 16 points, so a layout in fixed
// pixels would fail there.
void AboutDlgTest::textsFitTheirControls_data() {
    QTest::addColumn<int>("pointSize");  // of the desktop's font; 0: as it is
    QTest::newRow("the desktop's font") << 0;
    QTest::newRow("16 points") << 16;
}

// In the desktop's font, at any size: every text fits its control and ends
// a dialog's margin before the box's right edge.
void AboutDlgTest::textsFitTheirControls() {
    QFETCH(int, pointSize);
    const QFont desktop = QApplication::font();
    // A failed QVERIFY returns from the function at once; the guard restores the font on that way
    // too, or the 16 points would stay for the tests that follow.
    const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
    if (pointSize != 0) {
        QFont font = desktop;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    // Built after the font is set, because the conversion from dialog units to pixels has to
    // follow that font.
    CAboutDlg about;
    about.initDialog();
    QCOMPARE(about.font(), QApplication::font());
    QCOMPARE(about.units().size(178, 87).height(), about.height());
    // The margin is 7 dialog units. If they came to 14 pixels in a box 400 wide, end would be 386,
    // and a text starting at 200 could be at most 186 wide.
    const int end = about.width() - about.units().x(7);
    for (const QLabel* text : about.findChildren<QLabel*>()) {
        const int width = text->fontMetrics().horizontalAdvance(text->text());
        QVERIFY2(width <= text->width(),
                 qPrintable(text->objectName() + QStringLiteral(" is cut: ") + text->text()));
        // An empty label has no text to keep from the edge, so it may lie beyond the margin.
        QVERIFY2(
            text->text().isEmpty() || text->x() + width <= end,
            qPrintable(text->objectName() + QStringLiteral(" near the edge: ") + text->text()));
        QVERIFY2(text->fontMetrics().height() <= text->height(), qPrintable(text->objectName()));
        QVERIFY2(about.rect().contains(text->geometry()), qPrintable(text->objectName()));
    }
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("ctlOk"));
    // Strictly less: the button needs some room beside its caption.
    QVERIFY(ok->fontMetrics().horizontalAdvance(ok->text()) < ok->width());
}

// The player is a child of ctlFrame and fills it, so it moves with the frame. The dialog is not
// shown here, which means that playback has to begin with initDialog().
void AboutDlgTest::playsClip153InControl1012() {
    CAboutDlg about;
    about.initDialog();
    const QLabel* frame = label(about, "ctlFrame");
    auto* animation = about.findChild<AnimationPlayer*>(QStringLiteral("ctlAnimation"));
    QVERIFY(animation != nullptr);
    QCOMPARE(animation->parentWidget(), frame);
    QCOMPARE(animation->geometry(), frame->rect());
    QCOMPARE(frame->geometry(), about.units().rect(3, 4, 66, 79));
    QCOMPARE(animation->frameCount(), 15);
    QCOMPARE(animation->frameInterval(), 100);
    QVERIFY(animation->isPlaying());
    // Polls while the event loop runs, since the player cannot advance without it. One round lasts
    // 15 x 100 = 1500 ms.
    QTRY_VERIFY(animation->currentFrame() > 0);
}

// The first row alone expects the dedication. The others change the button or the spot, so a right
// double click that lands on a control must open nothing.
void AboutDlgTest::doubleClicks_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("opensDedication");
    QTest::newRow("right, free area") << "free" << Qt::RightButton << true;
    QTest::newRow("left, free area") << "free" << Qt::LeftButton << false;
    QTest::newRow("right, animation") << "ctlAnimation" << Qt::RightButton << false;
    QTest::newRow("right, OK button") << "ctlOk" << Qt::RightButton << false;
    QTest::newRow("right, version text") << "ctlVersion" << Qt::RightButton << false;
}

void AboutDlgTest::doubleClicks() {
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, opensDedication);

    CAboutDlg about;
    about.initDialog();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QWidget* widget = &about;
    // Three pixels inside the lower right corner: (297, 147) in a box of 300 x 150. The childAt()
    // check makes sure that no control lies there, or the row would test that control instead.
    QPoint point(about.width() - 3, about.height() - 3);
    if (target == QLatin1String("free")) {
        QCOMPARE(about.childAt(point), nullptr);
    } else {
        widget = about.findChild<QWidget*>(target);
        QVERIFY(widget != nullptr);
        point = widget->rect().center();
    }

    QString caption;
    QString text;
    Qt::Alignment alignment;
    QString okText;
    bool okDefault = false;
    int frames = 0;
    int interval = 0;
    bool playing = false;
    bool aboutVisible = false;
    // Set up before the double click, because a modal dialog keeps mouseDClick() from returning
    // until its OK is clicked. The values are copied out since the dialog may be gone afterwards,
    // and compared outside since a failed QCOMPARE in the lambda would leave just the lambda.
    OnModal<CWidmungDlg> dedication([&](CWidmungDlg* dialog) {
        caption = dialog->windowTitle();
        const QLabel* line = dialog->findChild<QLabel*>(QStringLiteral("ctlText"));
        text = line->text();
        alignment = line->alignment();
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ctlOk"));
        okText = ok->text();
        okDefault = ok->isDefault();
        const auto* animation = dialog->findChild<AnimationPlayer*>(QStringLiteral("ctlAnimation"));
        frames = animation->frameCount();
        interval = animation->frameInterval();
        playing = animation->isPlaying();
        aboutVisible = about.isVisible();
        ok->click();
    });
    QTest::mouseDClick(widget, button, {}, point);

    QCOMPARE(dedication.seen(), opensDedication);
    // The about box must outlast the dedication; aboutVisible tells that it also stayed visible
    // behind it.
    QVERIFY(about.isVisible());
    if (opensDedication) {
        QCOMPARE(caption, QStringLiteral("Widmung"));
        QCOMPARE(text, QString::fromUtf8("Für alle ZELVO-User"));
        QVERIFY(alignment & Qt::AlignHCenter);
        QCOMPARE(okText, QStringLiteral("&OK"));
        QVERIFY(okDefault);
        QCOMPARE(frames, 5);
        QCOMPARE(interval, 300);
        QVERIFY(playing);
        QVERIFY(aboutVisible);
    }
}

void AboutDlgTest::helpKeyIsHandedOn() {
    CAboutDlg about;
    about.initDialog();
    QSignalSpy help(&about, &CAboutDlg::helpRequested);
    about.show();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_F1);
    // Exactly one signal: a key handled both by a control and by the dialog would count 2.
    QCOMPARE(help.count(), 1);
}

QTEST_MAIN(AboutDlgTest)
#include "about_dlg_test.moc"
