#pragma once
// Long work (a mail import waiting on a server) on a thread of its own, while the thread that
// started it goes on taking its events: clicks, Quit Now, a window's close. What the work reports
// reaches the starting thread through its event queue, in the order it was said; a stop request
// reaches the work through the flag it is handed.
#include "reporter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class BackgroundJob
{
public:
    // The work: it reports through `r` and looks at `stopRequested` where it can stop.
    using Work = std::function<void(const Reporter &r, const std::function<bool()> &stopRequested)>;

    // `receiver` lives on the starting thread; `relayTo` is called there with the work's lines,
    // status texts and debug text (its debug member only relayed when set).
    BackgroundJob(QObject *receiver, Reporter relayTo);
    // Asks the work to stop and waits for it to end.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Starts the work; one at a time.
    void Start(Work work);
    // Takes the starting thread's events until the work has ended and everything it reported has
    // been delivered. Answers at once when nothing was started.
    void WaitForFinished();
    // Asks the work to stop, from the starting thread (Quit Now).
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // Started and not yet finished (WaitForFinished not yet returned).
    bool Running() const { return m_running; }
    // What the work threw, in words (its what()), "Unknown error" for anything else; empty when it
    // ended normally.
    QString Error() const { return m_shared->error; }

    // From the work: calls `call` on the starting thread and waits until it has returned (a
    // question to the person at the screen).
    void CallOnStartingThread(const std::function<void()> &call);

private:
    // What queued reports reach on the starting thread; shared with them, so that a job gone
    // before its last reports were taken leaves nothing dangling.
    struct Shared {
        Reporter relayTo;
        bool delivered = false; // the work's last report has reached the starting thread
        QString error;
    };
    QPointer<QObject> m_receiver;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
};
