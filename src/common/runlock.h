#pragma once
// One run at a time over one folder, across processes: a lock on a file of ours, which the system
// lets go when its holder ends, however it ends. A second run waits for the first to end, saying
// so, instead of working beside it.
#include "reporter.h"

#include <QString>
#include <functional>

class RunLock;
struct RunLockWait;
enum class RunLockOutcome;
RunLockOutcome TakeRunLock(RunLock &lock, const RunLockWait &wait, const Reporter &r);

class RunLock
{
public:
    RunLock() = default;
    ~RunLock() { Release(); }
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    bool Held() const { return m_handle >= 0; }
    void Release();

private:
    friend RunLockOutcome TakeRunLock(RunLock &lock, const RunLockWait &wait, const Reporter &r);
    int m_handle = -1;
};

// Taken: the lock is held. Unguarded: the lock file could not be made or locked (said in the log);
// the run goes on without it. Stopped: `stop` answered true while waiting. TimedOut: the other run
// held the lock longer than the limit.
enum class RunLockOutcome { Taken, Unguarded, Stopped, TimedOut };

struct RunLockWait {
    QString LockFile;          // the file locked, of ours
    QString Folder;            // the folder as the lines name it
    qint64 LimitMs = -1;       // how long to wait for another run; negative: until stopped
    int StepMs = 200;          // how often the lock is tried again
    std::function<bool()> Stop;           // asked at each step; may be null
    std::function<void(int ms)> Pause;    // waits that long (taking events); null: sleeps
};

// "Waiting for another run on <folder> to end"
QString WaitingForRunText(const QString &folder);
// "10 minutes", "90 s": how long a wait lasted at most.
QString WaitLimitText(qint64 ms);

// Takes the lock of `wait.LockFile` into `lock`. When another run holds it, logs and shows
// WaitingForRunText once and tries again every StepMs until it is free, Stop answers true
// ("!!!! No run on <folder>: the wait for another run to end was stopped") or LimitMs has passed
// ("!!!!! Another run on <folder> did not end within <limit>: this run did not start"). A lock file
// that cannot be made or locked logs "!! The run lock <file> could not be taken (<why>): another
// run on <folder> is not kept out" and answers Unguarded.
RunLockOutcome TakeRunLock(RunLock &lock, const RunLockWait &wait, const Reporter &r);
