// One run at a time on a folder: the lock, the wait and its words.
#include "runlock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestRunLock : public QObject
{
    Q_OBJECT
private slots:
    void limitWords_data();
    void limitWords();
    void secondHolderWaits();
    void lockThatCannotBeMadeLetsTheRunGo_data();
    void lockThatCannotBeMadeLetsTheRunGo();
};

namespace {
struct Lines {
    QStringList log, status;
    // The callbacks keep a pointer to this object, so it must stay alive and in place for as long
    // as the returned Reporter is used.
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { log << s; };
        r.status = [this](const QString &s) { status << s; };
        return r;
    }
};
} // namespace

void TestRunLock::limitWords_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("words");
    QTest::newRow("ten minutes") << qint64(600000) << QStringLiteral("10 minutes");
    QTest::newRow("one minute") << qint64(60000) << QStringLiteral("1 minute");
    QTest::newRow("not whole minutes") << qint64(90000) << QStringLiteral("90 s");
    // A part of a second is rounded up, so a short limit is never announced as 0 s. The 300 ms
    // limit in the next test shows as "1 s" for the same reason.
    QTest::newRow("part of a second") << qint64(700) << QStringLiteral("1 s");
}

void TestRunLock::limitWords()
{
    QFETCH(qint64, ms);
    QFETCH(QString, words);
    QCOMPARE(WaitLimitText(ms), words);
}

void TestRunLock::secondHolderWaits()
{
    // Two holders in one process behave as two processes do: the lock belongs to the open file.
    QTemporaryDir tmp;
    RunLockWait wait;
    wait.LockFile = tmp.path() + QStringLiteral("/run.lock");
    wait.Folder = QStringLiteral("/data/reports/");
    wait.LimitMs = 300;
    wait.StepMs = 50;
    RunLock first, second;
    Lines a, b;
    QCOMPARE(TakeRunLock(first, wait, a.reporter()), RunLockOutcome::Taken);
    QVERIFY(first.Held());
    QVERIFY(a.log.isEmpty());
    QCOMPARE(TakeRunLock(second, wait, b.reporter()), RunLockOutcome::TimedOut);
    QVERIFY(!second.Held());
    // A wait is announced once, however many steps it takes: 300 ms in steps of 50 still leaves
    // just these two lines.
    QCOMPARE(b.log, (QStringList{QStringLiteral("Waiting for another run on /data/reports/ to end"),
                                 QStringLiteral("!!!!! Another run on /data/reports/ did not end within 1 s: "
                                                "this run did not start")}));
    // Stopped while waiting.
    Lines c;
    int asked = 0;
    wait.LimitMs = -1;
    // Answers true on the third call. With the limit at -1 it is this answer, not the clock, that
    // ends the wait.
    wait.Stop = [&asked] { return ++asked > 2; };
    QCOMPARE(TakeRunLock(second, wait, c.reporter()), RunLockOutcome::Stopped);
    QCOMPARE(c.log.last(),
             QStringLiteral("!!!! No run on /data/reports/: the wait for another run to end was stopped"));
    // Let go when the first holder ends, in the middle of a wait.
    Lines d;
    int steps = 0;
    // Cleared because the counter is already past its mark, and the old callback would stop the
    // next wait as well.
    wait.Stop = nullptr;
    // Stands in for the real pause between two tries, so the release falls at a known point:
    // during the third pause. The try after it must succeed, which is why exactly three steps are
    // expected.
    wait.Pause = [&](int) {
        if (++steps == 3)
            first.Release();
    };
    QCOMPARE(TakeRunLock(second, wait, d.reporter()), RunLockOutcome::Taken);
    QVERIFY(second.Held());
    QCOMPARE(steps, 3);
    // The last status text is empty, so no waiting message stays on the status line once the lock
    // is held.
    QCOMPARE(d.status.last(), QString());
    // And free again once the second has ended.
    second.Release();
    QCOMPARE(TakeRunLock(first, wait, a.reporter()), RunLockOutcome::Taken);
}

void TestRunLock::lockThatCannotBeMadeLetsTheRunGo_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("folder missing") << QStringLiteral("missing/run.lock");
    QTest::newRow("a folder of that name") << QStringLiteral("dir");
    QTest::newRow("a link") << QStringLiteral("link");
}

void TestRunLock::lockThatCannotBeMadeLetsTheRunGo()
{
    QFETCH(QString, where);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("dir")));
    // The link points at a file that does not exist. If it appears by the end of the test, the
    // lock was opened through the link.
    QVERIFY(QFile::link(tmp.path() + QStringLiteral("/target"), tmp.path() + QStringLiteral("/link")));
    RunLockWait wait;
    wait.LockFile = tmp.path() + QLatin1Char('/') + where;
    wait.Folder = QStringLiteral("/data/");
    RunLock lock;
    Lines l;
    // Failing to make the lock does not stop the run. It goes on without holding one, and a single
    // log line says so.
    QCOMPARE(TakeRunLock(lock, wait, l.reporter()), RunLockOutcome::Unguarded);
    QVERIFY(!lock.Held());
    QCOMPARE(l.log.size(), 1);
    // The bracketed reason varies with the cause, so only the text before and after it is
    // compared.
    QVERIFY2(l.log.first().startsWith(QStringLiteral("!! The run lock ") + wait.LockFile + QStringLiteral(" could not be taken (")),
             qPrintable(l.log.first()));
    QVERIFY(l.log.first().endsWith(QStringLiteral("): another run on /data/ is not kept out")));
    // A link is never followed to make a file elsewhere.
    QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/target")));
}

QTEST_GUILESS_MAIN(TestRunLock)
#include "tst_runlock.moc"
