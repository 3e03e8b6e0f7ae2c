#include "imapsource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <curl/curl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The longest response line taken (without its literals; the UIDs of a folder of a million
// messages fit).
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;
// Waits on the server are cut into slices this long, so that Cancel is asked often enough.
constexpr int kSliceMs = 100;
constexpr qint64 kCancelEveryMs = 50;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// One server response: its text with every literal replaced by "{n}", and the literal that
// follows "BODY[]" (at most kMaxImapMessage bytes; the other literals are read and dropped).
struct Response {
    QByteArray Text;
    QByteArray Body;
    bool HasBody = false;
    bool BodyTooLarge = false;  // a BODY[] literal of more than kMaxImapMessage bytes was dropped
};

QString MiB(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// The host as it goes into a URL or a "host:port": an IPv6 address in brackets.
QString BracketedHost(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// An IMAP connection: made by libcurl (driven through its multi interface, so that the wait can
// be cut short), spoken over by us.
class ImapConnection {
public:
    ImapConnection(const ImapFetchOptions &options, const Reporter &r)
        : m_cancel(options.Cancel), m_r(r), m_timeoutSeconds(std::max(1, options.TimeoutSeconds)),
          m_idleMs(qint64(m_timeoutSeconds) * 1000),
          m_answerMs(qint64(std::max(1, options.AnswerSeconds)) * 1000),
          m_answerSeconds(std::max(1, options.AnswerSeconds))
    {
        m_clock.start();
    }
    ImapConnection(const ImapConnection &) = delete;
    ImapConnection &operator=(const ImapConnection &) = delete;
    ~ImapConnection() { Close(); }

    bool Stopped() const { return m_stopped; }

    // Replaces the status line; a wait on the server adds how long it has lasted to it.
    void Status(const QString &text)
    {
        m_status = text;
        ReportStatus(m_r, text);
    }

    // Connects to the URL's server, with TLS for imaps:// (or STARTTLS where an imap:// server
    // offers it), and leaves the connection after the greeting, before any login.
    bool Open(const ImapUrl &url, QString &error)
    {
        static CurlGlobal global;
        Close();
        m_h = curl_easy_init();
        m_multi = curl_multi_init();
        if (!m_h || !m_multi) {
            error = QStringLiteral("libcurl could not be started");
            return false;
        }
        // No user in the URL: libcurl then ends its connect after the greeting and the capabilities.
        const QByteArray address = (url.Tls ? QByteArray("imaps://") : QByteArray("imap://"))
                                   + BracketedHost(url.Host).toUtf8() + ':' + QByteArray::number(url.Port)
                                   + '/';
        const QByteArray cainfo = qgetenv("TALLISK_IMAP_CAINFO");
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(m_h, CURLOPT_URL, address.constData());
        curl_easy_setopt(m_h, CURLOPT_PROTOCOLS_STR, "imap,imaps");
        curl_easy_setopt(m_h, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!url.Tls)
            curl_easy_setopt(m_h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        if (!cainfo.isEmpty())
            curl_easy_setopt(m_h, CURLOPT_CAINFO, cainfo.constData());
        curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT_MS, long(m_idleMs));
        curl_easy_setopt(m_h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, errbuf);
        curl_multi_add_handle(m_multi, m_h);
        m_added = true;

        CURLcode rc = CURLE_OK;
        const qint64 start = Now();
        int saidSeconds = 0;
        for (bool done = false; !done;) {
            int running = 0;
            const CURLMcode mrc = curl_multi_perform(m_multi, &running);
            if (mrc != CURLM_OK) {
                error = QStringLiteral("libcurl failed: ") + QString::fromUtf8(curl_multi_strerror(mrc));
                curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, nullptr);
                return false;
            }
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    rc = msg->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (AskCancel(true)) {
                error = ImportStoppedWords();
                curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, nullptr);
                return false;
            }
            SayWaited(start, saidSeconds, m_timeoutSeconds);
            curl_multi_poll(m_multi, nullptr, 0, kSliceMs, nullptr);
        }
        curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, nullptr);
        if (rc == CURLE_OK && saidSeconds > 0)
            ReportStatus(m_r, m_status);
        if (rc != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(m_h, CURLINFO_OS_ERRNO, &osErrno);
            ReportDebug(m_r, QStringLiteral("IMAP connection to %1:%2 failed: %3 (libcurl %4, errno %5)")
                                 .arg(BracketedHost(url.Host))
                                 .arg(url.Port)
                                 .arg(QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)))
                                 .arg(int(rc))
                                 .arg(osErrno));
            error = ConnectFailureWords(int(rc), int(osErrno), url.Host, url.Port, m_timeoutSeconds);
            return false;
        }
        curl_socket_t sock = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(m_h, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD) {
            error = QStringLiteral("the connection to %1 was lost").arg(url.Host);
            return false;
        }
        m_socket = sock;
        m_in.clear();
        m_pos = 0;
        return true;
    }

    void Close()
    {
        if (m_added)
            curl_multi_remove_handle(m_multi, m_h);
        m_added = false;
        if (m_h)
            curl_easy_cleanup(m_h);
        if (m_multi)
            curl_multi_cleanup(m_multi);
        m_h = nullptr;
        m_multi = nullptr;
        m_socket = CURL_SOCKET_BAD;
    }

    // Sends bytes as they are (a command line, or a literal's bytes).
    bool Send(const QByteArray &bytes, QString &error)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            size_t n = 0;
            const CURLcode rc =
                curl_easy_send(m_h, bytes.constData() + sent, size_t(bytes.size() - sent), &n);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLOUT, error))
                    return false;
                continue;
            }
            if (rc != CURLE_OK) {
                error = LostWords(rc);
                return false;
            }
            sent += qsizetype(n);
        }
        return true;
    }

    // Sends "<tag> <command>" and gives the tag.
    bool Command(const QByteArray &command, QByteArray &tag, QString &error)
    {
        tag = "T" + QByteArray::number(++m_tag);
        return Send(tag + ' ' + command + "\r\n", error);
    }

    // One response. Only the literal after "BODY[]" is kept (the first one of at most
    // kMaxImapMessage bytes); every other literal is read and dropped. A literal of more than
    // kMaxImapLiteral bytes, or an answer taking longer than AnswerSeconds, ends the connection.
    bool ReadResponse(Response &resp, QString &error)
    {
        resp = Response{};
        m_answerEnd = Now() + m_answerMs;
        const bool ok = ReadResponseLines(resp, error);
        m_answerEnd = 0;
        return ok;
    }

    // False when the server has ended the connection while we were not listening (a "* BYE"
    // waiting, or the connection closed); what else has come stays to be read.
    bool StillOpen()
    {
        if (!m_h || m_socket == CURL_SOCKET_BAD)
            return false;
        if (m_in.indexOf("* BYE", m_pos) >= 0)
            return false;
        pollfd p{};
        p.fd = int(m_socket);
        p.events = POLLIN;
        if (poll(&p, 1, 0) <= 0)
            return true;
        QString error;
        if (!Receive(error))
            return false;
        return m_in.indexOf("* BYE", m_pos) < 0;
    }

    void Logout()
    {
        QByteArray tag;
        QString error;
        if (!m_h || m_socket == CURL_SOCKET_BAD || !Command("LOGOUT", tag, error))
            return;
        m_idleMs = std::min<qint64>(m_idleMs, 2000);
        // The import is done: a server slow to say goodbye is no news for the status line.
        m_status.clear();
        Response resp;
        while (ReadResponse(resp, error) && !resp.Text.startsWith(QByteArray(tag + ' '))) {
        }
    }

private:
    qint64 Now() const { return m_clock.elapsed(); }

    // Asks Cancel (when `always`, or when it was last asked kCancelEveryMs ago); true to stop.
    bool AskCancel(bool always)
    {
        if (m_stopped)
            return true;
        if (!m_cancel)
            return false;
        const qint64 now = Now();
        if (!always && now - m_lastAsked < kCancelEveryMs)
            return false;
        m_lastAsked = now;
        m_stopped = m_cancel();
        return m_stopped;
    }

    // False, with the words set, when Cancel says stop or the answer has taken too long.
    bool WithinLimits(bool always, QString &error)
    {
        if (AskCancel(always)) {
            error = ImportStoppedWords();
            return false;
        }
        if (m_answerEnd > 0 && Now() >= m_answerEnd) {
            error = QStringLiteral("the server is too slow: one answer took more than %1")
                        .arg(DurationWords(m_answerSeconds));
            return false;
        }
        return true;
    }

    // Once a whole second more has passed since `start`, says so on the status line (with the
    // status as it was, WaitingWords); `saidSeconds` keeps what was said last.
    void SayWaited(qint64 start, int &saidSeconds, int limitSeconds)
    {
        const int waited = int((Now() - start) / 1000);
        if (waited <= saidSeconds || m_status.isEmpty())
            return;
        saidSeconds = waited;
        ReportStatus(m_r, WaitingWords(m_status, waited, limitSeconds));
    }

    bool Wait(short events, QString &error)
    {
        const qint64 start = Now();
        const qint64 idleEnd = start + m_idleMs;
        int saidSeconds = 0;
        for (;;) {
            if (!WithinLimits(false, error))
                return false;
            const qint64 now = Now();
            if (now >= idleEnd) {
                error = QStringLiteral("the server did not answer within %1")
                            .arg(DurationWords(int(m_idleMs / 1000)));
                return false;
            }
            SayWaited(start, saidSeconds, int(m_idleMs / 1000));
            qint64 slice = std::min<qint64>(kSliceMs, idleEnd - now);
            if (m_answerEnd > 0)
                slice = std::max<qint64>(0, std::min(slice, m_answerEnd - now));
            pollfd p{};
            p.fd = int(m_socket);
            p.events = events;
            const int rc = poll(&p, 1, int(slice));
            if (rc > 0) {
                // The server answered: the status line no longer counts.
                if (saidSeconds > 0)
                    ReportStatus(m_r, m_status);
                return true;
            }
            if (rc < 0 && errno != EINTR) {
                error = QStringLiteral("waiting for the server failed");
                return false;
            }
        }
    }

    QString LostWords(CURLcode rc) const
    {
        ReportDebug(m_r,
                    QStringLiteral("IMAP connection lost: ") + QString::fromUtf8(curl_easy_strerror(rc)));
        return QStringLiteral("the connection to the server was lost");
    }

    bool Receive(QString &error)
    {
        char buf[65536];
        for (;;) {
            // A server that keeps sending is held to the same limits as one that keeps us waiting.
            if (!WithinLimits(false, error))
                return false;
            size_t n = 0;
            const CURLcode rc = curl_easy_recv(m_h, buf, sizeof buf, &n);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLIN, error))
                    return false;
                continue;
            }
            if (rc != CURLE_OK) {
                error = LostWords(rc);
                return false;
            }
            if (n == 0) {
                error = QStringLiteral("the server closed the connection");
                return false;
            }
            if (m_pos > 0) {
                m_in.remove(0, m_pos);
                m_pos = 0;
            }
            m_in.append(buf, qsizetype(n));
            return true;
        }
    }

    // One line without its CR LF.
    bool ReadLine(QByteArray &line, QString &error)
    {
        for (;;) {
            const qsizetype nl = m_in.indexOf("\r\n", m_pos);
            if (nl >= 0) {
                line = m_in.mid(m_pos, nl - m_pos);
                m_pos = nl + 2;
                return true;
            }
            if (m_in.size() - m_pos > kMaxLine) {
                error = QStringLiteral("the server sent a response line of more than 16 MiB");
                return false;
            }
            if (!Receive(error))
                return false;
        }
    }

    bool ReadBytes(qint64 n, QByteArray *out, QString &error)
    {
        if (out)
            out->reserve(qsizetype(n));
        while (n > 0) {
            if (m_pos >= m_in.size() && !Receive(error))
                return false;
            const qint64 take = std::min<qint64>(n, m_in.size() - m_pos);
            if (out)
                out->append(m_in.constData() + m_pos, qsizetype(take));
            m_pos += qsizetype(take);
            n -= take;
        }
        return true;
    }

    bool ReadResponseLines(Response &resp, QString &error)
    {
        for (;;) {
            QByteArray line;
            if (!ReadLine(line, error))
                return false;
            resp.Text += line;
            if (resp.Text.size() > kMaxLine) {
                error = QStringLiteral("the server sent a response line of more than 16 MiB");
                return false;
            }
            // A literal is announced by "{n}" at the end of a line.
            if (!line.endsWith('}'))
                return true;
            const qsizetype open = line.lastIndexOf('{');
            bool ok = false;
            const qint64 n = open < 0 ? -1 : line.mid(open + 1, line.size() - open - 2).toLongLong(&ok);
            if (!ok || n < 0)
                return true;
            if (n > kMaxImapLiteral) {
                error = QStringLiteral(
                            "the server announced a message of %1 bytes (more than %2 MiB is not read)")
                            .arg(n)
                            .arg(MiB(kMaxImapLiteral));
                return false;
            }
            const bool isBody = line.left(open).trimmed().toUpper().endsWith("BODY[]");
            const bool keep = isBody && !resp.HasBody && n <= kMaxImapMessage;
            if (isBody && n > kMaxImapMessage)
                resp.BodyTooLarge = true;
            if (!ReadBytes(n, keep ? &resp.Body : nullptr, error))
                return false;
            if (keep)
                resp.HasBody = true;
        }
    }

    std::function<bool()> m_cancel;
    Reporter m_r;
    CURL *m_h = nullptr;
    CURLM *m_multi = nullptr;
    bool m_added = false;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    QByteArray m_in;
    qsizetype m_pos = 0;
    int m_tag = 0;
    int m_timeoutSeconds;
    qint64 m_idleMs;
    qint64 m_answerMs;
    int m_answerSeconds;
    qint64 m_answerEnd = 0;  // when the answer being read must be whole; 0 between answers
    QElapsedTimer m_clock;
    qint64 m_lastAsked = -kCancelEveryMs;
    bool m_stopped = false;
    QString m_status; // the status line as Status set it last
};

// The status word of a tagged response ("OK", "NO", "BAD") and the text after it.
bool IsTagged(const Response &resp, const QByteArray &tag)
{
    return resp.Text.startsWith(QByteArray(tag + ' '));
}
QByteArray TaggedStatus(const Response &resp, const QByteArray &tag)
{
    const QByteArray rest = resp.Text.mid(tag.size() + 1);
    const qsizetype blank = rest.indexOf(' ');
    return (blank < 0 ? rest : rest.left(blank)).toUpper();
}
QString TaggedText(const Response &resp, const QByteArray &tag)
{
    const QByteArray rest = resp.Text.mid(tag.size() + 1);
    const qsizetype blank = rest.indexOf(' ');
    return blank < 0 ? QString() : QString::fromUtf8(rest.mid(blank + 1)).trimmed();
}

// The number after `word` ("UIDVALIDITY 1700000000", "UID 17") in a response's text; -1 without.
qint64 NumberAfter(const QByteArray &text, const QByteArray &word)
{
    qsizetype pos = 0;
    while ((pos = text.indexOf(QByteArray(word + ' '), pos)) >= 0) {
        const bool wordStart =
            pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '(' || text[pos - 1] == '[';
        pos += word.size() + 1;
        if (!wordStart)
            continue;
        qsizetype end = pos;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        bool ok = false;
        const qint64 n = text.mid(pos, end - pos).toLongLong(&ok);
        if (ok)
            return n;
    }
    return -1;
}

// How a command ended.
enum class Outcome { Ok, No, Failed };

// A command's untagged responses to `each` until its tagged response. Failed on a lost
// connection, a BYE or `each` saying stop (error set); No for a tagged NO or BAD (error set to
// the server's words).
Outcome Run(ImapConnection &c, const QByteArray &command, QString &error,
            const std::function<bool(const Response &)> &each = {})
{
    QByteArray tag;
    if (!c.Command(command, tag, error))
        return Outcome::Failed;
    Response resp;
    for (;;) {
        if (!c.ReadResponse(resp, error))
            return Outcome::Failed;
        if (IsTagged(resp, tag)) {
            if (TaggedStatus(resp, tag) == "OK")
                return Outcome::Ok;
            error = TaggedText(resp, tag);
            if (error.isEmpty())
                error = QString::fromLatin1(TaggedStatus(resp, tag));
            return Outcome::No;
        }
        if (resp.Text.startsWith("* BYE")) {
            error = QStringLiteral("the server ended the session: ") + QString::fromUtf8(resp.Text.mid(6));
            return Outcome::Failed;
        }
        if (each && !each(resp))
            return Outcome::Failed;
    }
}

bool RunCommand(ImapConnection &c, const QByteArray &command, QString &error,
                const std::function<bool(const Response &)> &each = {})
{
    return Run(c, command, error, each) == Outcome::Ok;
}

// The server's capabilities, upper-cased, from an answer to CAPABILITY.
bool ReadCapabilities(ImapConnection &c, QSet<QByteArray> &caps, QString &error)
{
    return RunCommand(c, "CAPABILITY", error, [&](const Response &resp) {
        if (resp.Text.toUpper().startsWith("* CAPABILITY "))
            for (const QByteArray &w : resp.Text.mid(13).toUpper().simplified().split(' '))
                caps.insert(w);
        return true;
    });
}

// A user name or password as an IMAP string: quoted, or a literal ("{n}", sent once the server
// says go on) for a text a quoted string cannot hold.
struct ImapString {
    QByteArray Inline;   // what goes into the command line
    QByteArray Literal;  // the literal's bytes; empty for a quoted string
};
ImapString ImapStringOf(const QString &text)
{
    if (ImapQuotable(text))
        return {ImapQuoted(text), {}};
    const QByteArray bytes = text.toUtf8();
    return {'{' + QByteArray::number(bytes.size()) + '}', bytes};
}

// Waits for the server's "+" (go on) to a command that announced a literal; No with the
// server's words when it answered with its tagged response instead.
Outcome AwaitContinuation(ImapConnection &c, const QByteArray &tag, QString &error)
{
    Response resp;
    for (;;) {
        if (!c.ReadResponse(resp, error))
            return Outcome::Failed;
        if (resp.Text.startsWith('+'))
            return Outcome::Ok;
        if (IsTagged(resp, tag)) {
            error = TaggedText(resp, tag);
            return Outcome::No;
        }
        if (resp.Text.startsWith("* BYE")) {
            error = QStringLiteral("the server ended the session: ") + QString::fromUtf8(resp.Text.mid(6));
            return Outcome::Failed;
        }
    }
}

// Reads up to the command's tagged response: Ok, No (refused: `words` the server's text) or Failed.
Outcome AwaitTagged(ImapConnection &c, const QByteArray &tag, QString &words, QString &error)
{
    Response resp;
    for (;;) {
        if (!c.ReadResponse(resp, error))
            return Outcome::Failed;
        if (IsTagged(resp, tag)) {
            const QByteArray status = TaggedStatus(resp, tag);
            if (status == "OK")
                return Outcome::Ok;
            words = TaggedText(resp, tag);
            if (status == "NO")
                return Outcome::No;
            error = QStringLiteral("the server did not take the login: ") + words;
            return Outcome::Failed;
        }
        if (resp.Text.startsWith("* BYE")) {
            error = QStringLiteral("the server ended the session: ") + QString::fromUtf8(resp.Text.mid(6));
            return Outcome::Failed;
        }
    }
}

// Logs in: AUTHENTICATE PLAIN where the server disallows LOGIN, else LOGIN. Ok, No (the server
// refused the user name or password: `words` its text) or Failed (error set).
Outcome Login(ImapConnection &c, const QSet<QByteArray> &caps, const QString &user, const QString &password,
              QString &words, QString &error)
{
    QByteArray tag;
    // The command goes in pieces: the first is the command line, each further one is sent after
    // the server's "+" (go on).
    QList<QByteArray> pieces;
    if (caps.contains("LOGINDISABLED")) {
        if (!caps.contains("AUTH=PLAIN")) {
            error = QStringLiteral("the server takes no password on this connection (it is not encrypted)");
            return Outcome::Failed;
        }
        const QByteArray plain =
            QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
        const QByteArray encoded = plain.toBase64();
        if (caps.contains("SASL-IR"))
            pieces << "AUTHENTICATE PLAIN " + encoded;
        else
            pieces << "AUTHENTICATE PLAIN" << encoded;
    } else {
        const ImapString u = ImapStringOf(user);
        const ImapString p = ImapStringOf(password);
        pieces << "LOGIN " + u.Inline;
        if (!u.Literal.isEmpty())
            pieces << u.Literal;
        pieces.last() += ' ' + p.Inline;
        if (!p.Literal.isEmpty())
            pieces << p.Literal;
    }
    if (!c.Command(pieces.first(), tag, error))
        return Outcome::Failed;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const Outcome go = AwaitContinuation(c, tag, error);
        if (go == Outcome::No) {
            words = error;
            error.clear();
            return Outcome::No;
        }
        if (go != Outcome::Ok || !c.Send(pieces[i] + "\r\n", error))
            return Outcome::Failed;
    }
    const Outcome done = AwaitTagged(c, tag, words, error);
    // A server that cannot log anyone in just now has not refused the password.
    if (done == Outcome::No
        && (words.startsWith(QLatin1String("[UNAVAILABLE]"))
            || words.startsWith(QLatin1String("[PRIVACYREQUIRED]")))) {
        error = QStringLiteral("the server cannot log in now: ") + words;
        return Outcome::Failed;
    }
    return done;
}

// Percent escapes ("%40") undone; a "%" without two hex digits after it stays.
QString PercentDecoded(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

bool HasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The pieces of an IMAP URL's text as written: scheme "://" [userinfo "@"] hostport [path]. The
// one split that both ParseImapUrl and ShownMailSource use.
struct UrlPieces {
    bool Ok = false;  // the text begins with imap:// or imaps://
    QString Scheme;
    bool HasUserInfo = false;
    QString User;  // as written
    bool HasPassword = false;
    QString Password;  // as written
    QString HostPort;  // as written
    QString Path;      // from the "/" after the host, as written
};

UrlPieces SplitUrl(const QString &text)
{
    UrlPieces p;
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep < 0)
        return p;
    p.Scheme = text.left(sep);
    const QString scheme = p.Scheme.toLower();
    if (scheme != QLatin1String("imap") && scheme != QLatin1String("imaps"))
        return p;
    p.Ok = true;
    QString rest = text.mid(sep + 3);
    // The user part ends at the last "@": a password may hold any character, "@" and "/" too.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        p.HasUserInfo = true;
        const QString userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        p.User = colon < 0 ? userInfo : userInfo.left(colon);
        p.HasPassword = colon >= 0;
        if (p.HasPassword)
            p.Password = userInfo.mid(colon + 1);
        rest = rest.mid(at + 1);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    p.HostPort = slash < 0 ? rest : rest.left(slash);
    p.Path = slash < 0 ? QString() : rest.mid(slash);
    return p;
}

bool IsHostCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

bool IsIpv6Character(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':' || u == '.'
           || u == '%';
}

}  // namespace

bool IsImapSource(const QString &source)
{
    return source.startsWith(QLatin1String("imap://"), Qt::CaseInsensitive)
           || source.startsWith(QLatin1String("imaps://"), Qt::CaseInsensitive);
}

ImapUrl ParseImapUrl(const QString &text)
{
    ImapUrl u;
    const UrlPieces p = SplitUrl(text.trimmed());
    const QString form = QStringLiteral("(imaps://user@host[:port]/Folder)");
    if (!p.Ok) {
        u.Error = QStringLiteral("not an IMAP URL of the form imaps://user@host[:port]/Folder");
        return u;
    }
    u.Tls = p.Scheme.toLower() == QLatin1String("imaps");
    u.Port = u.Tls ? 993 : 143;
    u.User = PercentDecoded(p.User);
    u.Password = PercentDecoded(p.Password);
    // The port follows the host's last ":" (after the "]" of an IPv6 address).
    QString hostText = p.HostPort;
    QString portText;
    bool hasPort = false;
    const qsizetype close = hostText.startsWith(QLatin1Char('[')) ? hostText.indexOf(QLatin1Char(']')) : -1;
    const qsizetype colon = hostText.indexOf(QLatin1Char(':'), std::max<qsizetype>(close, 0));
    if (colon >= 0) {
        hasPort = true;
        portText = hostText.mid(colon + 1);
        hostText.truncate(colon);
    }
    if (hostText.startsWith(QLatin1Char('['))) {
        u.Host = hostText.mid(1, hostText.size() - 2);
        if (close != hostText.size() - 1 || !u.Host.contains(QLatin1Char(':'))
            || !std::all_of(u.Host.begin(), u.Host.end(), IsIpv6Character)) {
            u.Error = QStringLiteral("no server address that can be read in it ") + form;
            return u;
        }
    } else {
        u.Host = hostText;
        if (!std::all_of(u.Host.begin(), u.Host.end(), IsHostCharacter)) {
            u.Error = QStringLiteral("no server name that can be read in it ") + form;
            return u;
        }
    }
    if (hasPort) {
        bool ok = !portText.isEmpty() && std::all_of(portText.begin(), portText.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        const int port = ok ? portText.toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535) {
            u.Error = QStringLiteral("no port number that can be read in it ") + form;
            return u;
        }
        u.Port = port;
    }
    QString folder = PercentDecoded(p.Path);
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    u.Folder = folder.isEmpty() ? QStringLiteral("INBOX") : folder;
    if (u.Host.isEmpty()) {
        u.Error = QStringLiteral("no server named in it ") + form;
        return u;
    }
    if (u.User.isEmpty()) {
        u.Error = QStringLiteral("no user named in it ") + form;
        return u;
    }
    // A line end would end the command it goes into.
    if (HasControlCharacter(u.User) || HasControlCharacter(u.Folder)) {
        u.Error = QStringLiteral("a user or folder name with a control character in it");
        return u;
    }
    u.Shown = p.Scheme + QStringLiteral("://") + p.User + QLatin1Char('@') + p.HostPort + p.Path;
    u.Ok = true;
    return u;
}

QString ShownMailSource(const QString &source)
{
    if (!IsImapSource(source.trimmed())) {
        // A mistyped URL ("imaps:/pat:secret@host", "imap//...") is no source we read, but it
        // may hold a password all the same: what lies between its scheme and its last "@" is not
        // shown. A path never begins with a scheme of two letters or more and a ":".
        static const QRegularExpression urlLike(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]+:/*"));
        const QRegularExpressionMatch m = urlLike.match(source);
        const qsizetype at = source.lastIndexOf(QLatin1Char('@'));
        if (m.hasMatch() && at > m.capturedEnd())
            return source.left(m.capturedEnd()) + QStringLiteral("***") + source.mid(at);
        return source;
    }
    const ImapUrl url = ParseImapUrl(source);
    if (url.Ok)
        return url.Password.isEmpty() && !SplitUrl(source.trimmed()).HasPassword ? source : url.Shown;
    // Where the text cannot be read, nothing of its user part is shown.
    const QString text = source.trimmed();
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (start < 3 || at < start)
        return text;
    return text.left(start) + QStringLiteral("***") + text.mid(at);
}

QString ImapMarkText(const ImapMark &m)
{
    return QStringLiteral("%1:%2").arg(m.UidValidity).arg(m.LastUid);
}

ImapMark ParseImapMark(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    bool ok1 = false, ok2 = false;
    const uint v = parts[0].toUInt(&ok1);
    const uint last = parts[1].toUInt(&ok2);
    if (!ok1 || !ok2)
        return {};
    return {v, last};
}

QString DefaultNetrcFile()
{
    return QDir::homePath() + QStringLiteral("/.netrc");
}

QString NetrcPasswordIn(QByteArrayView netrc, const QString &host, const QString &user)
{
    // The words of the text, comments and macro definitions left out.
    QList<QByteArray> words;
    qsizetype i = 0;
    const qsizetype n = netrc.size();
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (i < n) {
        while (i < n && blank(netrc[i]))
            ++i;
        if (i >= n)
            break;
        if (netrc[i] == '#') {
            while (i < n && netrc[i] != '\n')
                ++i;
            continue;
        }
        QByteArray word;
        if (netrc[i] == '"') {
            for (++i; i < n && netrc[i] != '"'; ++i) {
                char c = netrc[i];
                if (c == '\\' && i + 1 < n) {
                    c = netrc[++i];
                    c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                word += c;
            }
            ++i;
        } else {
            while (i < n && !blank(netrc[i]))
                word += netrc[i++];
        }
        if (word == "macdef") {
            // The macro runs to the first empty line.
            const qsizetype end = QByteArrayView(netrc).indexOf(QByteArrayView("\n\n"), i);
            i = end < 0 ? n : end + 2;
            continue;
        }
        words << word;
    }
    // Entries: "machine <name>" or "default", then "login <user>", "password <secret>" in any order.
    bool inEntry = false, hostMatches = false, loginMatches = true;
    QByteArray password;
    const auto entryGives = [&] { return inEntry && hostMatches && loginMatches && !password.isEmpty(); };
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QByteArray &w = words[k];
        const QByteArray next = k + 1 < words.size() ? words[k + 1] : QByteArray();
        if (w == "machine" || w == "default") {
            if (entryGives())
                return QString::fromUtf8(password);
            inEntry = true;
            hostMatches = w == "default" || QString::fromUtf8(next).compare(host, Qt::CaseInsensitive) == 0;
            loginMatches = true;
            password.clear();
            if (w == "machine")
                ++k;
        } else if (w == "login") {
            loginMatches = QString::fromUtf8(next) == user;
            ++k;
        } else if (w == "password") {
            password = next;
            ++k;
        } else if (w == "account") {
            ++k;
        }
    }
    return entryGives() ? QString::fromUtf8(password) : QString();
}

QString NetrcPassword(const QString &netrcFile, const QString &host, const QString &user)
{
    QFile f(netrcFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return NetrcPasswordIn(f.read(1024 * 1024), host, user);
}

bool NetrcHasPassword(const QString &netrcFile, const QString &host, const QString &user)
{
    return !NetrcPassword(netrcFile, host, user).isEmpty();
}

QString NetrcRefusal(const QString &netrcFile, const QString &shownName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(netrcFile).constData(), &st) != 0)
        return {};
    const unsigned mode = unsigned(st.st_mode) & 07777u;
    if ((mode & 077u) == 0)
        return {};
    const QString how = (mode & 044u) ? QStringLiteral("read") : QStringLiteral("changed");
    return QStringLiteral("%1 can be %2 by other users (mode %3), so it is not used: chmod 600 %1")
        .arg(shownName, how, QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')));
}

QString DurationWords(int seconds)
{
    if (seconds > 120 && seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

QString WaitingWords(const QString &status, int waitedSeconds, int limitSeconds)
{
    if (waitedSeconds < 1)
        return status;
    return QStringLiteral("%1: %2 s of %3").arg(status).arg(waitedSeconds).arg(DurationWords(limitSeconds));
}

QString ConnectFailureWords(int curlCode, int osErrno, const QString &host, int port, int timeoutSeconds)
{
    const QString where = BracketedHost(host) + QLatin1Char(':') + QString::number(port);
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("cannot find the server %1").arg(host);
    case CURLE_COULDNT_CONNECT:
        switch (osErrno) {
        case ECONNREFUSED:
            return QStringLiteral("cannot connect to %1 (connection refused)").arg(where);
        case ENETUNREACH:
            return QStringLiteral("cannot connect to %1 (the network cannot be reached)").arg(where);
        case EHOSTUNREACH:
            return QStringLiteral("cannot connect to %1 (no route to the server)").arg(where);
        case ETIMEDOUT:
            return QStringLiteral("the server did not answer within %1").arg(DurationWords(timeoutSeconds));
        default:
            return QStringLiteral("cannot connect to %1").arg(where);
        }
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("the server did not answer within %1").arg(DurationWords(timeoutSeconds));
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the certificate of %1 is not trusted").arg(host);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("the trusted certificates (TALLISK_IMAP_CAINFO) cannot be read");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("no secure connection to %1 could be made").arg(where);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("%1 offers no encryption").arg(host);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("the server refused the user name or password");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("%1 does not answer as a mail (IMAP) server").arg(where);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("the connection to %1 was lost").arg(where);
    case CURLE_ABORTED_BY_CALLBACK:
        return ImportStoppedWords();
    default:
        return QStringLiteral("cannot connect to %1: %2")
            .arg(where, QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode))));
    }
}

QString ImportStoppedWords()
{
    return QStringLiteral("the import was stopped");
}

bool ImapQuotable(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() > 0 && c.unicode() < 0x80 && c != QLatin1Char('\r') && c != QLatin1Char('\n');
    });
}

QByteArray ImapQuoted(const QString &text)
{
    QByteArray out("\"");
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

namespace {

// Connects and logs in; false with the result's Error (and PasswordRefused, Stopped) set.
bool ConnectAndLogIn(ImapConnection &c, const ImapUrl &url, const ImapFetchOptions &options,
                     ImapFetchResult &result)
{
    QString error;
    const auto fail = [&](const QString &why) {
        result.Error = why;
        result.Stopped = c.Stopped();
        return false;
    };
    QSet<QByteArray> caps;
    if (!c.Open(url, error) || !ReadCapabilities(c, caps, error))
        return fail(error);
    const QString account = url.User + QLatin1Char('@') + url.Host;
    QString password = options.Password;
    bool asked = false;
    const auto ask = [&](const QString &serverWords) {
        asked = true;
        password = options.AskPassword(account, serverWords);
        // The person may have taken a while: a server that gave up on us meanwhile is called again.
        if (!password.isEmpty() && !c.StillOpen()) {
            caps.clear();
            QString again;
            if (!c.Open(url, again) || !ReadCapabilities(c, caps, again)) {
                error = again;
                return false;
            }
        }
        return true;
    };
    if (password.isEmpty()) {
        if (!options.AskPassword)
            return fail(QStringLiteral("no password for %1, and no one here to type it").arg(account));
        if (!ask(QString()))
            return fail(error);
        if (password.isEmpty())
            return fail(QStringLiteral("no password given"));
    }
    for (int attempt = 0;; ++attempt) {
        QString words;
        const Outcome login = Login(c, caps, url.User, password, words, error);
        if (login == Outcome::Ok)
            break;
        if (login == Outcome::Failed)
            return fail(error);
        result.PasswordRefused = true;
        // Only a password asked for is asked for again, and only once.
        if (!asked || attempt > 0 || !options.AskPassword)
            return fail(QStringLiteral("the server refused the user name or password"));
        if (!ask(words.isEmpty() ? QStringLiteral("the server refused the user name or password") : words))
            return fail(error);
        if (password.isEmpty())
            return fail(QStringLiteral("no password given"));
        result.PasswordRefused = false;
    }
    return true;
}

}  // namespace

ImapFetchResult FetchNewImapMessages(const ImapUrl &url, const ImapFetchOptions &options, const Reporter &r)
{
    ImapFetchResult result;
    result.Mark = options.Since;
    ImapConnection c(options, r);
    QString error;
    c.Status(QStringLiteral("Connecting to ") + url.Host);
    if (!ConnectAndLogIn(c, url, options, result))
        return result;
    // A command the server refused is named with its words; a connection that failed under a
    // command is said plainly ("the server did not answer within 60 s").
    const auto fail = [&](Outcome outcome, const QString &refused) {
        result.Stopped = c.Stopped();
        result.Error = result.Stopped ? ImportStoppedWords() : outcome == Outcome::No ? refused : error;
    };

    // EXAMINE opens the folder read-only.
    c.Status(QStringLiteral("Opening %1 on %2").arg(url.Folder, url.Host));
    qint64 uidValidity = -1;
    const Outcome examined = Run(c, "EXAMINE " + ImapQuoted(url.Folder), error, [&](const Response &resp) {
        const qint64 v = NumberAfter(resp.Text, "UIDVALIDITY");
        if (v >= 0)
            uidValidity = v;
        return true;
    });
    if (examined != Outcome::Ok) {
        fail(examined,
             QStringLiteral("cannot open the folder %1 on %2: %3").arg(url.Folder, url.Host, error));
        return result;
    }
    ImapMark since = options.Since;
    const quint32 validity = uidValidity < 0 ? 0 : quint32(uidValidity);
    if (since.UidValidity != validity) {
        result.UidValidityChanged = since.UidValidity != 0;
        since = {validity, 0};
    }
    result.Mark = since;

    std::vector<quint32> uids;
    const QByteArray search = "UID SEARCH UID " + QByteArray::number(qint64(since.LastUid) + 1) + ":*";
    const Outcome searched = Run(c, search, error, [&](const Response &resp) {
        if (!resp.Text.startsWith("* SEARCH"))
            return true;
        for (const QByteArray &w : resp.Text.mid(8).simplified().split(' ')) {
            bool ok = false;
            const quint32 uid = w.toUInt(&ok);
            // "n:*" also answers the highest UID when nothing is newer.
            if (ok && uid > since.LastUid)
                uids.push_back(uid);
        }
        return true;
    });
    if (searched != Outcome::Ok) {
        fail(searched,
             QStringLiteral("cannot list the messages of %1 on %2: %3").arg(url.Folder, url.Host, error));
        return result;
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());

    const auto progress = [&] {
        c.Status(QStringLiteral("Reading mail from %1: %2 messages").arg(url.Shown).arg(result.Messages));
    };
    progress();
    QSet<quint32> taken;
    bool stopped = false;
    const auto skipLine = [&](qint64 uid) {
        ReportLog(r, QStringLiteral("!!!!! Message UID %1 of %2 skipped: more than %3 MiB")
                         .arg(uid)
                         .arg(url.Shown)
                         .arg(MiB(kMaxImapMessage)));
        ++result.Messages;
        taken.insert(quint32(uid));
        progress();
    };
    const int batch = std::max(1, options.BatchSize);
    for (size_t first = 0; first < uids.size() && !stopped && result.Error.isEmpty();
         first += size_t(batch)) {
        const size_t last = std::min(uids.size(), first + size_t(batch));
        QByteArray set;
        for (size_t i = first; i < last; ++i)
            set += (set.isEmpty() ? "" : ",") + QByteArray::number(uids[i]);
        // A message too large to keep is not fetched at all, so that it costs neither time nor
        // a failed import each time.
        QHash<quint32, qint64> sizes;
        const Outcome sized =
            Run(c, "UID FETCH " + set + " (UID RFC822.SIZE)", error, [&](const Response &resp) {
                const qint64 uid = NumberAfter(resp.Text, "UID");
                const qint64 size = NumberAfter(resp.Text, "RFC822.SIZE");
                if (resp.Text.startsWith("* ") && uid > 0 && uid <= 0xffffffffLL && size >= 0)
                    sizes.insert(quint32(uid), size);
                return true;
            });
        if (sized != Outcome::Ok) {
            fail(sized, QStringLiteral("fetching from %1 on %2 failed: %3").arg(url.Folder, url.Host, error));
            break;
        }
        QByteArray wanted;
        for (size_t i = first; i < last; ++i) {
            if (sizes.value(uids[i], 0) > kMaxImapMessage)
                skipLine(uids[i]);
            else
                wanted += (wanted.isEmpty() ? "" : ",") + QByteArray::number(uids[i]);
        }
        if (wanted.isEmpty())
            continue;
        bool cancelled = false;
        const Outcome fetched =
            Run(c, "UID FETCH " + wanted + " (UID BODY.PEEK[])", error, [&](const Response &resp) {
                const qint64 uid = NumberAfter(resp.Text, "UID");
                if (!resp.Text.startsWith("* ") || uid < 0 || uid > 0xffffffffLL
                    || !(resp.HasBody || resp.BodyTooLarge))
                    return true;
                if (!resp.HasBody) {
                    skipLine(uid);
                } else {
                    const ImapTake outcome = options.take ? options.take(resp.Body, quint32(uid)) : ImapTake::Taken;
                    if (outcome == ImapTake::Stop) {
                        stopped = true;
                        return false;
                    }
                    ++result.Messages;
                    if (outcome == ImapTake::Taken)
                        taken.insert(quint32(uid));
                    progress();
                }
                // Asked between messages too: a fast server never keeps us waiting.
                cancelled = options.Cancel && options.Cancel();
                return !cancelled;
            });
        if (cancelled) {
            result.Stopped = true;
            result.Error = ImportStoppedWords();
        } else if (fetched != Outcome::Ok && !stopped) {
            fail(fetched,
                 QStringLiteral("fetching from %1 on %2 failed: %3").arg(url.Folder, url.Host, error));
        }
    }
    // Every message up to the mark was taken, so the next import goes on after it.
    for (const quint32 uid : uids) {
        if (!taken.contains(uid))
            break;
        result.Mark.LastUid = uid;
    }
    if (result.Error.isEmpty() && !stopped) {
        c.Logout();
        result.Ok = true;
    } else if (stopped && result.Error.isEmpty()) {
        result.Error = QStringLiteral("the import stopped");
    }
    return result;
}
