#include "imapsource.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QUrl>

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace {

// The longest response line taken (without its literals; the UIDs of a folder of a million
// messages fit), and the largest message kept.
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;
constexpr qint64 kMaxMessage = qint64(64) * 1024 * 1024;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// One server response: its text with every literal replaced by "{n}", and the literals.
struct Response {
    QByteArray Text;
    QList<QByteArray> Literals;
    bool LiteralTooLarge = false;
};

// An IMAP connection opened and logged in by libcurl, spoken over by us.
class ImapConnection {
public:
    ImapConnection() = default;
    ImapConnection(const ImapConnection &) = delete;
    ImapConnection &operator=(const ImapConnection &) = delete;
    ~ImapConnection()
    {
        if (m_h)
            curl_easy_cleanup(m_h);
    }

    bool Connect(const ImapUrl &url, const QString &password, int timeoutSeconds, QString &error)
    {
        static CurlGlobal global;
        m_timeoutMs = timeoutSeconds * 1000;
        m_h = curl_easy_init();
        if (!m_h) {
            error = QStringLiteral("libcurl could not be started");
            return false;
        }
        QString host = url.Host;
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        // The user goes into the URL: libcurl looks a password up in ~/.netrc only for a user
        // named there.
        const QByteArray address = (url.Tls ? QByteArray("imaps://") : QByteArray("imap://"))
                                   + QUrl::toPercentEncoding(url.User) + '@' + host.toUtf8() + ':'
                                   + QByteArray::number(url.Port) + '/';
        const QByteArray pass = password.toUtf8();
        const QByteArray cainfo = qgetenv("TALLISK_IMAP_CAINFO");
        const QByteArray netrc = QFile::encodeName(DefaultNetrcFile());
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(m_h, CURLOPT_URL, address.constData());
        curl_easy_setopt(m_h, CURLOPT_PROTOCOLS_STR, "imap,imaps");
        if (!password.isEmpty())
            curl_easy_setopt(m_h, CURLOPT_PASSWORD, pass.constData());
        else
            curl_easy_setopt(m_h, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(m_h, CURLOPT_NETRC_FILE, netrc.constData());
        curl_easy_setopt(m_h, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!url.Tls)
            curl_easy_setopt(m_h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        if (!cainfo.isEmpty())
            curl_easy_setopt(m_h, CURLOPT_CAINFO, cainfo.constData());
        curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
        curl_easy_setopt(m_h, CURLOPT_TIMEOUT, long(timeoutSeconds));
        curl_easy_setopt(m_h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, errbuf);
        const CURLcode rc = curl_easy_perform(m_h);
        curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, nullptr);
        // The password leaves our memory with the handle's copy when the connection ends.
        if (rc == CURLE_LOGIN_DENIED) {
            error = QStringLiteral("the server refused the login of %1").arg(url.User);
            return false;
        }
        if (rc != CURLE_OK) {
            error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
            return false;
        }
        curl_socket_t sock = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(m_h, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD) {
            error = QStringLiteral("the connection was lost after the login");
            return false;
        }
        m_socket = sock;
        return true;
    }

    // Sends "<tag> <command>" and gives the tag.
    bool Command(const QByteArray &command, QByteArray &tag, QString &error)
    {
        tag = "T" + QByteArray::number(++m_tag);
        const QByteArray line = tag + ' ' + command + "\r\n";
        qsizetype sent = 0;
        while (sent < line.size()) {
            size_t n = 0;
            const CURLcode rc = curl_easy_send(m_h, line.constData() + sent, size_t(line.size() - sent), &n);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLOUT, error))
                    return false;
                continue;
            }
            if (rc != CURLE_OK) {
                error = QString::fromUtf8(curl_easy_strerror(rc));
                return false;
            }
            sent += qsizetype(n);
        }
        return true;
    }

    // One response, its literals read whole (one of more than kMaxMessage bytes is read and
    // dropped, and LiteralTooLarge set).
    bool ReadResponse(Response &resp, QString &error)
    {
        resp = Response{};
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
            QByteArray literal;
            const bool keep = n <= kMaxMessage;
            if (!ReadBytes(n, keep ? &literal : nullptr, error))
                return false;
            if (!keep)
                resp.LiteralTooLarge = true;
            resp.Literals << literal;
        }
    }

    void Logout()
    {
        QByteArray tag;
        QString error;
        if (!m_h || m_socket == CURL_SOCKET_BAD || !Command("LOGOUT", tag, error))
            return;
        m_timeoutMs = std::min(m_timeoutMs, 2000);
        Response resp;
        while (ReadResponse(resp, error) && !resp.Text.startsWith(QByteArray(tag + ' '))) {
        }
    }

private:
    bool Wait(short events, QString &error)
    {
        pollfd p{};
        p.fd = int(m_socket);
        p.events = events;
        const int rc = poll(&p, 1, m_timeoutMs);
        if (rc == 0) {
            error = QStringLiteral("the server did not answer for %1 s").arg(m_timeoutMs / 1000);
            return false;
        }
        if (rc < 0) {
            error = QStringLiteral("waiting for the server failed");
            return false;
        }
        return true;
    }

    bool Receive(QString &error)
    {
        char buf[65536];
        for (;;) {
            size_t n = 0;
            const CURLcode rc = curl_easy_recv(m_h, buf, sizeof buf, &n);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLIN, error))
                    return false;
                continue;
            }
            if (rc != CURLE_OK) {
                error = QString::fromUtf8(curl_easy_strerror(rc));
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

    CURL *m_h = nullptr;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    QByteArray m_in;
    qsizetype m_pos = 0;
    int m_tag = 0;
    int m_timeoutMs = 60000;
};

// The status word of a tagged response ("OK", "NO", "BAD") and the text after it.
bool IsTagged(const Response &resp, const QByteArray &tag) { return resp.Text.startsWith(QByteArray(tag + ' ')); }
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
        const bool wordStart = pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '(' || text[pos - 1] == '[';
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

// A command's untagged responses to `each` until its tagged response; false on a lost
// connection (error set) or a tagged status other than OK (error set to the server's text).
bool RunCommand(ImapConnection &c, const QByteArray &command, QString &error,
                const std::function<bool(const Response &)> &each = {})
{
    QByteArray tag;
    if (!c.Command(command, tag, error))
        return false;
    Response resp;
    for (;;) {
        if (!c.ReadResponse(resp, error))
            return false;
        if (IsTagged(resp, tag)) {
            if (TaggedStatus(resp, tag) == "OK")
                return true;
            error = TaggedText(resp, tag);
            if (error.isEmpty())
                error = QString::fromLatin1(TaggedStatus(resp, tag));
            return false;
        }
        if (resp.Text.startsWith("* BYE")) {
            error = QStringLiteral("the server ended the session: ") + QString::fromUtf8(resp.Text.mid(6));
            return false;
        }
        if (each && !each(resp))
            return false;
    }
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
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("imap") && scheme != QLatin1String("imaps"))) {
        u.Error = QStringLiteral("not an IMAP URL of the form imaps://user@host[:port]/Folder");
        return u;
    }
    u.Tls = scheme == QLatin1String("imaps");
    u.User = url.userName(QUrl::FullyDecoded);
    u.Password = url.password(QUrl::FullyDecoded);
    u.Host = url.host(QUrl::FullyDecoded);
    u.Port = url.port(u.Tls ? 993 : 143);
    QString folder = url.path(QUrl::FullyDecoded);
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    u.Folder = folder.isEmpty() ? QStringLiteral("INBOX") : folder;
    if (u.Host.isEmpty()) {
        u.Error = QStringLiteral("no server named in it (imaps://user@host[:port]/Folder)");
        return u;
    }
    if (u.User.isEmpty()) {
        u.Error = QStringLiteral("no user named in it (imaps://user@host[:port]/Folder)");
        return u;
    }
    QUrl shown = url;
    shown.setPassword(QString());
    u.Shown = shown.toString();
    u.Ok = true;
    return u;
}

QString ShownMailSource(const QString &source)
{
    if (!IsImapSource(source))
        return source;
    QUrl url(source.trimmed(), QUrl::TolerantMode);
    if (url.password().isEmpty())
        return source;
    url.setPassword(QString());
    return url.toString();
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

bool NetrcHasPassword(const QString &netrcFile, const QString &host, const QString &user)
{
    QFile f(netrcFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> words = f.read(1024 * 1024).simplified().split(' ');
    // Entries: "machine <name>" or "default", then "login <user>", "password <secret>" in any order.
    bool inEntry = false, hostMatches = false, loginMatches = true, hasPassword = false;
    const auto entryGives = [&] { return inEntry && hostMatches && loginMatches && hasPassword; };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &w = words[i];
        const QByteArray next = i + 1 < words.size() ? words[i + 1] : QByteArray();
        if (w == "machine" || w == "default") {
            if (entryGives())
                return true;
            inEntry = true;
            hostMatches = w == "default" || QString::fromUtf8(next).compare(host, Qt::CaseInsensitive) == 0;
            loginMatches = true;
            hasPassword = false;
            if (w == "machine")
                ++i;
        } else if (w == "login") {
            loginMatches = QString::fromUtf8(next) == user;
            ++i;
        } else if (w == "password") {
            hasPassword = !next.isEmpty();
            ++i;
        } else if (w == "account") {
            ++i;
        }
    }
    return entryGives();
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

ImapFetchResult FetchNewImapMessages(const ImapUrl &url, const ImapFetchOptions &options, const Reporter &r)
{
    ImapFetchResult result;
    result.Mark = options.Since;
    ImapConnection c;
    QString error;
    ReportStatus(r, QStringLiteral("Connecting to ") + url.Host);
    if (!c.Connect(url, options.Password, options.TimeoutSeconds, error)) {
        result.Error = QStringLiteral("cannot log in to %1: %2").arg(url.Host, error);
        return result;
    }

    // EXAMINE opens the folder read-only.
    qint64 uidValidity = -1;
    const bool examined = RunCommand(c, "EXAMINE " + ImapQuoted(url.Folder), error, [&](const Response &resp) {
        const qint64 v = NumberAfter(resp.Text, "UIDVALIDITY");
        if (v >= 0)
            uidValidity = v;
        return true;
    });
    if (!examined) {
        result.Error = QStringLiteral("cannot open the folder %1 on %2: %3").arg(url.Folder, url.Host, error);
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
    const bool searched = RunCommand(c, search, error, [&](const Response &resp) {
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
    if (!searched) {
        result.Error = QStringLiteral("cannot list the messages of %1 on %2: %3").arg(url.Folder, url.Host, error);
        return result;
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());

    QSet<quint32> taken;
    bool stopped = false;
    const int batch = std::max(1, options.BatchSize);
    for (size_t first = 0; first < uids.size() && !stopped; first += size_t(batch)) {
        const size_t last = std::min(uids.size(), first + size_t(batch));
        QByteArray set;
        for (size_t i = first; i < last; ++i)
            set += (set.isEmpty() ? "" : ",") + QByteArray::number(uids[i]);
        ReportStatus(r, QStringLiteral("Fetching %1 of %2 messages from %3").arg(last).arg(uids.size()).arg(url.Host));
        const bool fetched = RunCommand(c, "UID FETCH " + set + " (UID BODY.PEEK[])", error, [&](const Response &resp) {
            const qsizetype body = resp.Text.indexOf("BODY[]");
            const qint64 uid = NumberAfter(resp.Text, "UID");
            if (!resp.Text.startsWith("* ") || body < 0 || uid < 0 || resp.Literals.isEmpty())
                return true;
            if (resp.LiteralTooLarge) {
                ReportLog(r, QStringLiteral("!!!!! Message UID %1 of %2 skipped: more than %3 MiB")
                                 .arg(uid)
                                 .arg(url.Shown)
                                 .arg(kMaxMessage / (1024 * 1024)));
            } else if (options.take && !options.take(resp.Literals.first(), quint32(uid))) {
                stopped = true;
                return false;
            }
            ++result.Messages;
            taken.insert(quint32(uid));
            return true;
        });
        if (!fetched && !stopped) {
            result.Error = QStringLiteral("fetching from %1 on %2 failed: %3").arg(url.Folder, url.Host, error);
            break;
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
