// Tallisk's window as the user sees it, whatever the desktop's scale and fonts: every label, check
// box and button shows its whole caption and no two controls overlap, at the window's default
// size, at its minimum size and when the user tries to make it smaller still.
//
// CTest runs this suite several times: as it is, with QT_SCALE_FACTOR=1.5, with QT_FONT_DPI=120 and
// with TEST_APP_FONT_PT=14 (the application's font at 14 points). Qt reads the first two when the
// application object is made, hence one run each.
#include "layout_check.h"
#include "talliskconfig.h"
#include "test_tallisk_support.h"
#include "talliskwindow.h"

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QtTest>

using namespace talliskt;

class TestTalliskLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void controlsFit_data();
    void controlsFit();
    void minimumSizeKeepsEverything();
};

void TestTalliskLayout::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    SetHeadless(false);
    RecordMessageBoxes();
    bool ok = false;
    const double points = qEnvironmentVariable("TEST_APP_FONT_PT").toDouble(&ok);
    if (ok && points > 0) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    qInfo("font %s, scale %s, font DPI %s", qPrintable(QApplication::font().toString()),
          qgetenv("QT_SCALE_FACTOR").constData(), qgetenv("QT_FONT_DPI").constData());
}

void TestTalliskLayout::init()
{
    // A placement stored by an earlier case must not decide this one's size.
    QFile::remove(TalliskSettingsPath(QCoreApplication::applicationFilePath()));
}

void TestTalliskLayout::controlsFit_data()
{
    // How the window is sized: "default", "minimum", or a size the user drags it to.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QSize>("size");
    QTest::newRow("default size") << "default" << QSize();
    QTest::newRow("minimum size") << "minimum" << QSize();
    // Reported: shrunk this far, the bottom row's controls lay on each other.
    QTest::newRow("dragged down to 380x260") << "drag" << QSize(380, 260);
    QTest::newRow("dragged narrow and tall") << "drag" << QSize(300, 900);
    QTest::newRow("dragged wide and low") << "drag" << QSize(1200, 200);
    QTest::newRow("dragged large") << "drag" << QSize(1100, 800);
}

void TestTalliskLayout::controlsFit()
{
    QFETCH(QString, how);
    QFETCH(QSize, size);
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (how == QLatin1String("default"))
        w.resize(w.DefaultSize());
    else if (how == QLatin1String("minimum"))
        w.resize(w.minimumSize());
    else
        w.resize(size);
    QCoreApplication::processEvents();
    // Never below the minimum, however it is dragged.
    QVERIFY(w.width() >= w.minimumWidth() && w.height() >= w.minimumHeight());
    if (how == QLatin1String("default")) {
        // The design size, unless the controls need more.
        QVERIFY(w.width() >= 713 && w.height() >= 449);
        if (w.minimumWidth() <= 713 && w.minimumHeight() <= 449)
            QCOMPARE(w.size(), QSize(713, 449));
    }
    const QStringList problems = LayoutProblems(&w);
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("at %1x%2: ").arg(w.width()).arg(w.height())
                                            + problems.join(QStringLiteral("; "))));
    w.close();
}

void TestTalliskLayout::minimumSizeKeepsEverything()
{
    // The minimum size is a real one: no smaller than what the rows need, and the log keeps a
    // few lines in view.
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(w.minimumSize());
    QCoreApplication::processEvents();
    QVERIFY(!w.minimumSize().isEmpty());
    QVERIFY(w.minimumWidth() <= w.DefaultSize().width() && w.minimumHeight() <= w.DefaultSize().height());
    QVERIFY(w.mLog->height() >= 4 * QFontMetrics(w.mLog->font()).lineSpacing());
    QVERIFY(w.mLog->viewport()->height() >= 3 * QFontMetrics(w.mLog->font()).lineSpacing());
    // Every control inside the window, none on another.
    QVERIFY(LayoutProblems(&w).isEmpty());
    w.close();
}

QTEST_MAIN(TestTalliskLayout)
#include "test_tallisk_layout.moc"
