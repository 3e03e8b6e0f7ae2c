/*
 * Keeps runs over one folder apart by polling a file lock. TakeRunLock tries the lock, announces
 * the wait at the first busy answer, asks Stop, checks the limit, pauses and tries again. Once
 * taken, the platform handle lives in the RunLock, which gives it back through Release.
 */
#include "runlock.h"

#include "platform/platform.h"
#include "quantitywords.h"

#include <QElapsedTimer>
#include <QThread>

void RunLock::Release()
{
    if (m_handle >= 0)
        platform::ReleaseFileLock(m_handle);
    // Marks nothing as held, so a second Release, such as the destructor's, does not release the
    // handle again.
    m_handle = -1;
}

QString WaitingForRunText(const QString &folder)
{
    return QStringLiteral("Waiting for another run on ") + folder + QStringLiteral(" to end");
}

QString WaitLimitText(qint64 ms)
{
    // Rounds up, so 1 ms reads as 1 second, not 0. 600000 ms gives 600, whole minutes; 90000 ms
    // gives 90 and stays in seconds.
    const qint64 seconds = (ms + 999) / 1000;
    return seconds >= 60 && seconds % 60 == 0 ? LongDurationWords(seconds) : SecondsWords(seconds);
}

RunLockOutcome TakeRunLock(RunLock &lock, const RunLockWait &wait, const Reporter &r)
{
    // A handle still held would be lost when m_handle is overwritten below.
    lock.Release();
    QElapsedTimer clock;
    clock.start();
    bool said = false;
    for (;;) {
        QString error;
        int handle = -1;
        switch (platform::TryLockFile(wait.LockFile, handle, error)) {
        case platform::FileLockOutcome::Taken:
            lock.m_handle = handle;
            if (said)
                ReportStatus(r, QString());
            return RunLockOutcome::Taken;
        case platform::FileLockOutcome::Failed:
            ReportLog(r, QStringLiteral("!! The run lock %1 could not be taken (%2): another run on %3 is not kept out")
                             .arg(wait.LockFile, error, wait.Folder));
            return RunLockOutcome::Unguarded;
        case platform::FileLockOutcome::Busy:
            break;
        }
        if (!said) {
            said = true;
            ReportStatus(r, WaitingForRunText(wait.Folder));
            ReportLog(r, WaitingForRunText(wait.Folder));
        }
        if (wait.Stop && wait.Stop()) {
            const QString line = QStringLiteral("No run on %1: the wait for another run to end was stopped").arg(wait.Folder);
            ReportLog(r, QStringLiteral("!!!! ") + line);
            ReportStatus(r, line);
            return RunLockOutcome::Stopped;
        }
        // Checked after a try, so a limit of 0 still makes one attempt.
        if (wait.LimitMs >= 0 && clock.elapsed() >= wait.LimitMs) {
            const QString line = QStringLiteral("Another run on %1 did not end within %2: this run did not start")
                                     .arg(wait.Folder, WaitLimitText(wait.LimitMs));
            ReportLog(r, QStringLiteral("!!!!! ") + line);
            ReportStatus(r, line);
            return RunLockOutcome::TimedOut;
        }
        int step = qMax(1, wait.StepMs);
        // Cuts the last pause to the time left: limit 1000, elapsed 900, step 200 pauses 100 ms.
        if (wait.LimitMs >= 0)
            step = int(qBound(qint64(1), wait.LimitMs - clock.elapsed(), qint64(step)));
        if (wait.Pause)
            wait.Pause(step);
        else
            QThread::msleep(ulong(step));
    }
}
