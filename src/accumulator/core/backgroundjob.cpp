/*
 * Runs work on a std::thread and hands its reports back as queued Qt calls on the receiver's
 * thread. Start gives the work a relay Reporter and, once it ends, queues a last call that stores
 * the error and sets `delivered`. WaitForFinished runs the event loop until that call has been
 * taken, then joins. Queued calls change the Shared block on the receiver's thread alone, so it
 * has no lock; the stop flag crosses threads and is atomic.
 */
#include "backgroundjob.h"

#include "eventwait.h"

#include <QMetaObject>

BackgroundJob::BackgroundJob(QObject *receiver, Reporter relayTo)
    : m_receiver(receiver), m_shared(std::make_shared<Shared>())
{
    m_shared->relayTo = std::move(relayTo);
}

BackgroundJob::~BackgroundJob()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundJob::Start(Work work)
{
    // Assigning to a joinable std::thread would terminate the program. Joining before m_stop is
    // cleared lets an earlier run still see its stop request.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_running = true;
    // A new block for each run: calls still queued from an earlier one hold the old block and
    // cannot mark this run delivered.
    m_shared = std::make_shared<Shared>(Shared{m_shared->relayTo, false, QString()});
    QObject *receiver = m_receiver.data();
    const std::shared_ptr<Shared> shared = m_shared;
    // Each report is queued to the receiver: the queue keeps their order, and the work never
    // waits for the starting thread to show them.
    const auto relayed = [receiver, shared](void (*pick)(const Shared &, const QString &)) {
        return [receiver, shared, pick](const QString &s) {
            QMetaObject::invokeMethod(receiver, [shared, pick, s] { pick(*shared, s); }, Qt::QueuedConnection);
        };
    };
    Reporter relay;
    if (shared->relayTo.log)
        relay.log = relayed([](const Shared &to, const QString &s) { to.relayTo.log(s); });
    if (shared->relayTo.status)
        relay.status = relayed([](const Shared &to, const QString &s) { to.relayTo.status(s); });
    if (shared->relayTo.debug)
        relay.debug = relayed([](const Shared &to, const QString &s) { to.relayTo.debug(s); });
    m_thread = std::thread([this, receiver, shared, relay, work = std::move(work)] {
        QString error;
        // An exception leaving the thread's function would terminate the program.
        try {
            work(relay, [this] { return m_stop.load(); });
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        // Behind the work's last report in the queue.
        QMetaObject::invokeMethod(
            receiver,
            [shared, error] {
                shared->error = error;
                shared->delivered = true;
            },
            Qt::QueuedConnection);
    });
}

void BackgroundJob::WaitForFinished()
{
    if (!m_running)
        return;
    const std::shared_ptr<Shared> shared = m_shared;
    RunEventLoopUntil([shared] { return shared->delivered; });
    m_thread.join();
    m_running = false;
}

void BackgroundJob::CallOnStartingThread(const std::function<void()> &call)
{
    // Deadlocks if called on the receiver's own thread.
    QMetaObject::invokeMethod(m_receiver.data(), call, Qt::BlockingQueuedConnection);
}
