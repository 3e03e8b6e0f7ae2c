// Waiting on the event loop: timers and posted work are handled during the wait, also once the
// application was told to exit (a new event loop then does not start at all).
#include "eventwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestEventWait : public QObject
{
    Q_OBJECT
private slots:
    void eventsTakenDuringWait_data();
    void eventsTakenDuringWait();

private:
    // Lets the application's main loop run once, which clears a request to exit.
    static void ClearExitRequest()
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

void TestEventWait::eventsTakenDuringWait_data()
{
    QTest::addColumn<bool>("exitRequested");
    QTest::newRow("application running") << false;
    QTest::newRow("application told to exit") << true;
}

void TestEventWait::eventsTakenDuringWait()
{
    QFETCH(bool, exitRequested);
    if (exitRequested)
        QCoreApplication::exit(1);
    bool fired = false;
    QTimer::singleShot(50, qApp, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    WaitOnEventLoop(300);
    const qint64 waited = clock.elapsed();
    QVERIFY(fired);
    QVERIFY2(waited >= 290, qPrintable(QString::number(waited)));

    // Work done elsewhere ends the wait through the loop.
    bool done = false;
    QTimer::singleShot(50, qApp, [&done] { done = true; });
    RunEventLoopUntil([&done] { return done; });
    QVERIFY(done);
    if (exitRequested)
        ClearExitRequest();
}

QTEST_GUILESS_MAIN(TestEventWait)
#include "tst_eventwait.moc"
