#pragma once
// Helpers shared by the uploader's window and driver tests: fixtures copied into a scratch folder,
// a recorder for log and status lines, and the loopback upload server.
#include "reporter.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

inline QString QuorvelFixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/gui/quorvel/") + name;
}

// Copies fixtures into `folder` (so nothing is written beside the originals); gives the copies' paths.
inline QStringList CopyFixtures(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        const QString target = folder + QLatin1Char('/') + name;
        QFile::remove(target);
        if (!QFile::copy(QuorvelFixture(name), target))
            qWarning("cannot copy fixture %s", qPrintable(name));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        paths << target;
    }
    return paths;
}

// Records what long work reports, in one sequence: log lines as they are, status texts with "S:"
// in front (a repeat of the same text is kept once; every intra-file-delay text becomes one
// "S:<delay>" and every closing countdown one "S:<countdown>" per run).
struct QuorvelRecorder {
    QStringList events;
    QStringList statuses;   // every distinct status text, in order
    bool debugOn = false;   // Extended Debug Logging
    std::function<void(const QString &)> onLog;    // test hook, after recording
    std::function<void(const QString &)> onStatus; // test hook, after recording

    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { RecordLog(s); };
        r.debug = [this](const QString &s) {
            if (debugOn)
                RecordLog(s);
        };
        r.status = [this](const QString &s) {
            QString e = s;
            if (s.startsWith(QLatin1String(" Intra File Delay ")))
                e = QStringLiteral("<delay>");
            else if (s.startsWith(QLatin1String(" Waiting before closing ")))
                e = QStringLiteral("<countdown>");
            e = QStringLiteral("S:") + e;
            if (events.isEmpty() || events.last() != e)
                events << e;
            if (statuses.isEmpty() || statuses.last() != s)
                statuses << s;
            if (onStatus)
                onStatus(s);
        };
        return r;
    }
    void RecordLog(const QString &s)
    {
        events << s;
        if (onLog)
            onLog(s);
    }
    // Log lines only.
    QStringList logLines() const
    {
        QStringList out;
        for (const QString &e : events)
            if (!e.startsWith(QLatin1String("S:")))
                out << e;
        return out;
    }
};

// The loopback upload server (tests/gui/quorvel_server.py), one per test case object.
class QuorvelServer {
public:
    bool start()
    {
        if (!m_record.isValid())
            return false;
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments({QStringLiteral(SOURCE_DIR "/tests/gui/quorvel_server.py"), m_record.path()});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(30000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return false;
        m_port = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
        return m_port > 0;
    }
    ~QuorvelServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString url(const QString &path = QStringLiteral("/OPUS-cgi/OPUS/Upload/Opusup.prl")) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + path;
    }
    // The bodies received so far, in arrival order.
    QList<QByteArray> requests() const
    {
        QMap<int, QByteArray> byNumber;
        const QStringList names = QDir(m_record.path()).entryList({QStringLiteral("request-*.bin")}, QDir::Files);
        for (const QString &name : names) {
            QFile f(m_record.path() + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                byNumber.insert(name.mid(8).section(QLatin1Char('.'), 0, 0).toInt(), f.readAll());
        }
        return byNumber.values();
    }
    // What the /slowread path took of each body: "received X of Y", in arrival order.
    QStringList received() const
    {
        QStringList out;
        const QStringList names =
            QDir(m_record.path()).entryList({QStringLiteral("received-*.txt")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile f(m_record.path() + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                out << QString::fromLatin1(f.readAll());
        }
        return out;
    }
    void forget()
    {
        for (const QString &name : QDir(m_record.path()).entryList(QDir::Files))
            QFile::remove(m_record.path() + QLatin1Char('/') + name);
    }

private:
    QTemporaryDir m_record;
    QProcess m_process;
    int m_port = 0;
};
