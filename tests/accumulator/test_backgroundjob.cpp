// Work on a thread of its own: its reports reach the starting thread in order, a stop request
// reaches the work, what it throws is kept, and a question can be put on the starting thread.
#include "backgroundjob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest>

class TestBackgroundJob : public QObject
{
    Q_OBJECT
private slots:
    void reportsArriveInOrderOnStartingThread();
    void stopReachesWork();
    void errorsKept_data();
    void errorsKept();
    void callOnStartingThread();
};

void TestBackgroundJob::reportsArriveInOrderOnStartingThread()
{
    QStringList seen;
    QList<QThread *> threads;
    Reporter to;
    to.log = [&](const QString &s) {
        seen << QStringLiteral("log ") + s;
        threads << QThread::currentThread();
    };
    to.status = [&](const QString &s) {
        seen << QStringLiteral("status ") + s;
        threads << QThread::currentThread();
    };
    BackgroundJob job(this, to);
    QVERIFY(!job.Running());
    job.Start([](const Reporter &r, const std::function<bool()> &) {
        for (int i = 0; i < 500; ++i) {
            ReportLog(r, QString::number(i));
            if (i % 100 == 0)
                ReportStatus(r, QString::number(i));
        }
        // Not relayed: nobody asked for debug text.
        ReportDebug(r, QStringLiteral("never"));
    });
    QVERIFY(job.Running());
    job.WaitForFinished();
    QVERIFY(!job.Running());
    QCOMPARE(seen.size(), 505);
    QCOMPARE(seen.first(), QStringLiteral("log 0"));
    QCOMPARE(seen.at(1), QStringLiteral("status 0"));
    QCOMPARE(seen.at(2), QStringLiteral("log 1"));
    QCOMPARE(seen.last(), QStringLiteral("log 499"));
    QCOMPARE(seen.filter(QStringLiteral("status ")).size(), 5);
    for (QThread *t : std::as_const(threads))
        QCOMPARE(t, QThread::currentThread());
    QVERIFY(job.Error().isEmpty());
}

void TestBackgroundJob::stopReachesWork()
{
    // A click while the work waits on something: Quit Now, handled on the starting thread.
    BackgroundJob job(this, Reporter());
    int looks = 0;
    QTimer::singleShot(100, this, [&job] { job.RequestStop(); });
    job.Start([&looks](const Reporter &, const std::function<bool()> &stopRequested) {
        while (!stopRequested()) {
            ++looks;
            QThread::msleep(5);
        }
    });
    job.WaitForFinished();
    QVERIFY(job.StopRequested());
    QVERIFY(looks > 0);
    // A new start begins without the old request.
    job.Start([](const Reporter &, const std::function<bool()> &stopRequested) {
        if (stopRequested())
            throw std::runtime_error("stopped before it began");
    });
    job.WaitForFinished();
    QVERIFY(job.Error().isEmpty());
}

void TestBackgroundJob::errorsKept_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("error");
    QTest::newRow("std::exception") << true << QStringLiteral("std::bad_alloc");
    QTest::newRow("anything else") << false << QStringLiteral("Unknown error");
}

void TestBackgroundJob::errorsKept()
{
    QFETCH(bool, standard);
    QFETCH(QString, error);
    QStringList seen;
    Reporter to;
    to.log = [&](const QString &s) { seen << s; };
    BackgroundJob job(this, to);
    job.Start([standard](const Reporter &r, const std::function<bool()> &) {
        ReportLog(r, QStringLiteral("before"));
        if (standard)
            throw std::bad_alloc();
        throw 42;
    });
    job.WaitForFinished();
    QCOMPARE(job.Error(), error);
    // What it said before it failed is there all the same.
    QCOMPARE(seen, QStringList{QStringLiteral("before")});
}

void TestBackgroundJob::callOnStartingThread()
{
    // A question to the person at the screen: asked on the starting thread, the work waits for it.
    QStringList seen;
    Reporter to;
    to.log = [&](const QString &s) { seen << s; };
    BackgroundJob job(this, to);
    QThread *askedOn = nullptr;
    QString answer;
    job.Start([&](const Reporter &r, const std::function<bool()> &) {
        ReportLog(r, QStringLiteral("asking"));
        job.CallOnStartingThread([&] {
            askedOn = QThread::currentThread();
            answer = QStringLiteral("secret");
        });
        ReportLog(r, QStringLiteral("answered ") + answer);
    });
    job.WaitForFinished();
    QCOMPARE(askedOn, QThread::currentThread());
    QCOMPARE(seen, (QStringList{QStringLiteral("asking"), QStringLiteral("answered secret")}));
}

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "test_backgroundjob.moc"
