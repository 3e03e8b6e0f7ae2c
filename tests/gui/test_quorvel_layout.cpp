// The uploader's window as the user sees it at the default font, at 1.5 times the scale, at
// 120 dpi and with a 14 pt font (the suite runs once per setting, see CMakeLists.txt): every
// label, check box and button shows its whole text and no two controls overlap, at the designed
// size and at the smallest the window allows; with Cancel shown as during a batch too.
#include "guisupport.h"
#include "layout_check.h"
#include "quorvelwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QLayout>
#include <QGroupBox>
#include <QTest>

class TestQuorvelLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        SetHeadless(false);
        const int points = qEnvironmentVariableIntValue("TEST_APP_FONT_PT");
        if (points > 0) {
            QFont font = QApplication::font();
            font.setPointSize(points);
            QApplication::setFont(font);
        }
    }

    void nothingClippedOrOverlapping_data()
    {
        QTest::addColumn<bool>("minimum");
        QTest::addColumn<bool>("running");
        QTest::newRow("designed size") << false << false;
        QTest::newRow("smallest size") << true << false;
        QTest::newRow("smallest size, batch running") << true << true;
    }
    void nothingClippedOrOverlapping()
    {
        QFETCH(bool, minimum);
        QFETCH(bool, running);
        QuorvelWindow form({QCoreApplication::applicationFilePath()});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (minimum)
            form.resize(form.minimumSize());
        form.btCancel->setVisible(running);
        QTRY_VERIFY(form.size() == (minimum ? form.minimumSize() : form.size()));
        QApplication::processEvents();
        const QStringList problems = LayoutProblems(&form);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestQuorvelLayout)
#include "test_quorvel_layout.moc"
