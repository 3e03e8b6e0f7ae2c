#pragma once
// A real IMAP server for tests: Dovecot started as an unprivileged process on a loopback port
// with a configuration of our own in a folder of /tmp (two passwd-file users, Maildir mail, a
// certificate made with openssl for "localhost" that the test trusts through TALLISK_IMAP_CAINFO).
// Run as root, the server runs as "nobody", and the folder is handed to that user.
#include "loopback.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

class DovecotServer {
public:
    static QString Binary()
    {
        for (const QString &p : {QStringLiteral("/usr/sbin/dovecot"), QStringLiteral("/usr/local/sbin/dovecot")})
            if (QFileInfo(p).isExecutable())
                return p;
        return QStandardPaths::findExecutable(QStringLiteral("dovecot"));
    }

    QString User() const { return QStringLiteral("surveyor"); }
    QString Password() const { return QStringLiteral("field-book-7"); }
    // A second user of the same mailbox, whose password holds the characters a URL gives a
    // meaning of their own.
    QString OddUser() const { return QStringLiteral("fieldhand"); }
    QString OddPassword() const { return QStringLiteral("my/Se#cr?t@50%x"); }
    int Port() const { return m_port; }
    QString CaFile() const { return m_dir->filePath(QStringLiteral("cert.pem")); }
    QString Log() const
    {
        QFile f(m_dir->filePath(QStringLiteral("dovecot.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // imaps://surveyor@localhost:<port>/<folder>
    QString Url(const QString &folder = QStringLiteral("INBOX")) const
    {
        return QStringLiteral("imaps://%1@localhost:%2/%3").arg(User()).arg(m_port).arg(folder);
    }

    ~DovecotServer() { Stop(); }

    // Empty on success, else why the server could not be started.
    QString Start()
    {
        // Directly in /tmp: the server's sockets live in its folder, and a socket's path may have
        // at most 107 bytes; and a server run as nobody must reach the folder, which it could not
        // below a private temporary folder of ours.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/dovecot-XXXXXX"));
        if (!m_dir->isValid())
            return QStringLiteral("no folder for the server in /tmp");
        const QString d = m_dir->path();
        QDir().mkpath(d + QStringLiteral("/run"));
        QDir().mkpath(d + QStringLiteral("/state"));
        QDir().mkpath(d + QStringLiteral("/home"));
        for (const char *sub : {"cur", "new", "tmp"})
            QDir().mkpath(MailFolder(QStringLiteral("INBOX")) + QLatin1Char('/') + QLatin1String(sub));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), d + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), d + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return QStringLiteral("openssl could not make a certificate: ") + QString::fromUtf8(openssl.readAllStandardError());
        WriteFile(d + QStringLiteral("/passwd"), (User() + QStringLiteral(":{PLAIN}") + Password() + QLatin1Char('\n') + OddUser()
                                                  + QStringLiteral(":{PLAIN}") + OddPassword() + QLatin1Char('\n'))
                                                     .toUtf8());

        // The server's own user: ours, or nobody when we are root (its login process refuses root).
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (uid == 0) {
            const passwd *pw = ::getpwnam("nobody");
            if (!pw)
                return QStringLiteral("no user nobody to run the server as");
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
        m_uid = uid;
        m_gid = gid;
        const passwd *pw = ::getpwuid(uid);
        const group *gr = ::getgrgid(gid);
        if (!pw || !gr)
            return QStringLiteral("the server's user has no name");
        const QString userName = QString::fromLocal8Bit(pw->pw_name);
        const QString groupName = QString::fromLocal8Bit(gr->gr_name);
        m_port = ClosedPort();
        const QString conf = QStringLiteral(
                                 "base_dir = %1/run\n"
                                 "state_dir = %1/state\n"
                                 "log_path = %1/dovecot.log\n"
                                 "protocols = imap\n"
                                 "listen = 127.0.0.1\n"
                                 "ssl = required\n"
                                 "ssl_cert = <%1/cert.pem\n"
                                 "ssl_key = <%1/key.pem\n"
                                 "default_internal_user = %2\n"
                                 "default_internal_group = %3\n"
                                 "default_login_user = %2\n"
                                 "first_valid_uid = 1\n"
                                 "auth_mechanisms = plain login\n"
                                 // A refused password is answered at once, however often one
                                 // comes (no delay, no growing penalty in anvil below): the
                                 // tests refuse some on purpose.
                                 "auth_failure_delay = 0\n"
                                 "mail_location = maildir:%1/mail\n"
                                 "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
                                 "userdb {\n  driver = static\n  args = uid=%4 gid=%5 home=%1/home\n}\n"
                                 "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
                                 "  inet_listener imaps {\n    port = %6\n    ssl = yes\n  }\n  chroot =\n}\n"
                                 "service anvil {\n  chroot =\n"
                                 "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n")
                                 .arg(d, userName, groupName)
                                 .arg(uid)
                                 .arg(gid)
                                 .arg(m_port);
        WriteFile(d + QStringLiteral("/dovecot.conf"), conf.toUtf8());
        HandOver();

        return Restart();
    }

    // Ends the server and every process of it at once, as a crash or a lost network would.
    void Kill()
    {
        if (m_process && m_process->state() == QProcess::Running) {
            ::kill(-pid_t(m_process->processId()), SIGKILL);
            m_process->waitForFinished(10000);
        }
    }

    void Stop()
    {
        if (m_process && m_process->state() == QProcess::Running) {
            ::kill(-pid_t(m_process->processId()), SIGTERM);
            if (!m_process->waitForFinished(10000))
                Kill();
        }
        m_process.reset();
    }

    // The Maildir folder of a mailbox: INBOX is the mail folder itself, others ".Name" in it.
    QString MailFolder(const QString &mailbox) const
    {
        const QString base = m_dir->path() + QStringLiteral("/mail");
        return mailbox == QLatin1String("INBOX") ? base : base + QStringLiteral("/.") + mailbox;
    }

    // Delivers a message into a mailbox (made when missing) as a new message.
    void Deliver(const QByteArray &message, const QString &mailbox = QStringLiteral("INBOX"))
    {
        const QString folder = MailFolder(mailbox);
        for (const char *sub : {"cur", "new", "tmp"})
            QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("%1.M%2P%3.test").arg(QDateTime::currentSecsSinceEpoch()).arg(++serial).arg(::getpid());
        WriteFile(folder + QStringLiteral("/new/") + name, message);
        HandOver();
    }

    // Gives a mailbox a new UIDVALIDITY, as a server does when a folder is rebuilt: its UID list
    // and indexes are replaced while the server is stopped, then it is started again.
    QString RenumberMailbox(const QString &mailbox, quint32 newValidity)
    {
        Stop();
        const QDir folder(MailFolder(mailbox));
        for (const QString &name : folder.entryList({QStringLiteral("dovecot*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
        WriteFile(folder.filePath(QStringLiteral("dovecot-uidlist")),
                  QByteArray("3 V") + QByteArray::number(newValidity) + " N1\n");
        // Messages already seen by the server are in cur; the new UID list must number them again.
        HandOver();
        return Restart();
    }

    // Starts the server again on the configuration of Start() (after Kill or Stop).
    QString Restart()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(Binary());
        m_process->setArguments({QStringLiteral("-F"), QStringLiteral("-c"), m_dir->path() + QStringLiteral("/dovecot.conf")});
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        const uid_t runUid = m_uid;
        const gid_t runGid = m_gid;
        m_process->setChildProcessModifier([runUid, runGid] {
            ::setsid();  // its own process group, so that Kill() reaches every process of it
            if (::getuid() == 0) {
                ::setgroups(0, nullptr);
                if (::setgid(runGid) != 0 || ::setuid(runUid) != 0)
                    ::_exit(121);
            }
        });
        m_process->start();
        if (!m_process->waitForStarted(10000))
            return QStringLiteral("dovecot did not start: ") + m_process->errorString();
        // Ready once it accepts connections.
        for (int i = 0; i < 200; ++i) {
            if (Accepts())
                return {};
            if (m_process->state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        return QStringLiteral("dovecot did not listen: ") + QString::fromUtf8(m_process->readAll()) + Log();
    }

private:
    bool Accepts() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // Run as root, the folder belongs to the server's user.
    void HandOver() const
    {
        if (::getuid() != 0)
            return;
        const std::function<void(const QString &)> own = [&](const QString &path) {
            if (::lchown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
                return;
            const QFileInfo info(path);
            if (info.isDir() && !info.isSymLink())
                for (const QFileInfo &e : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                    own(e.filePath());
        };
        own(m_dir->path());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
