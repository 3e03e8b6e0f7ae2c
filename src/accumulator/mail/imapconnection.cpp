#include "imapconnection.h"

#include "multiloop.h"
#include "platform/platform.h"
#include "quantitywords.h"

#include <algorithm>
#include <cerrno>

namespace {

// The longest response line taken (without its literals; the UIDs of a folder of a million
// messages fit).
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;
// Waits on the server are cut into slices this long, so that Cancel is asked often enough.
constexpr int kSliceMs = 100;
constexpr qint64 kCancelEveryMs = 50;

// The host as it goes into a URL or a "host:port": an IPv6 address in brackets.
QString BracketedHost(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

}  // namespace

ImapConnection::ImapConnection(const ImapFetchOptions &options, const Reporter &r)
    : m_cancel(options.Cancel), m_r(r), m_timeoutSeconds(std::max(1, options.TimeoutSeconds)),
      m_idleMs(qint64(m_timeoutSeconds) * 1000), m_answerMs(qint64(std::max(1, options.AnswerSeconds)) * 1000),
      m_answerSeconds(std::max(1, options.AnswerSeconds)), m_lastAsked(-kCancelEveryMs)
{
    m_clock.start();
}

ImapConnection::~ImapConnection()
{
    Close();
}

void ImapConnection::Status(const QString &text)
{
    m_status = text;
    ReportStatus(m_r, text);
}

bool ImapConnection::Open(const ImapUrl &url, QString &error)
{
    CurlGlobalInit();
    Close();
    m_h = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_h || !m_multi) {
        error = QStringLiteral("libcurl could not be started");
        return false;
    }
    // No user in the URL: libcurl then ends its connect after the greeting and the capabilities.
    const QByteArray address = (url.Tls ? QByteArray("imaps://") : QByteArray("imap://"))
                               + BracketedHost(url.Host).toUtf8() + ':' + QByteArray::number(url.Port) + '/';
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

    const qint64 start = Now();
    int saidSeconds = 0;
    const MultiRun run = RunMulti(m_multi, kSliceMs, [&] {
        if (AskCancel(true))
            return true;
        SayWaited(start, saidSeconds, m_timeoutSeconds);
        return false;
    });
    curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, nullptr);
    if (run.end == MultiRunEnd::Failed) {
        error = QStringLiteral("libcurl failed: ") + QString::fromUtf8(curl_multi_strerror(run.error));
        return false;
    }
    if (run.end == MultiRunEnd::Stopped) {
        error = ImportStoppedWords();
        return false;
    }
    const CURLcode rc = run.result;
    if (rc == CURLE_OK && saidSeconds > 0)
        ReportStatus(m_r, m_status);
    if (rc != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(m_h, CURLINFO_OS_ERRNO, &osErrno);
        ReportDebug(m_r, QStringLiteral("IMAP connection to %1:%2 failed: %3 (libcurl %4, errno %5)")
                             .arg(BracketedHost(url.Host), QString::number(url.Port),
                                  QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)),
                                  QString::number(int(rc)), QString::number(osErrno)));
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

void ImapConnection::Close()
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

bool ImapConnection::Send(const QByteArray &bytes, QString &error)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        size_t n = 0;
        const CURLcode rc = curl_easy_send(m_h, bytes.constData() + sent, size_t(bytes.size() - sent), &n);
        if (rc == CURLE_AGAIN) {
            if (!Wait(true, error))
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

bool ImapConnection::Command(const QByteArray &command, QByteArray &tag, QString &error)
{
    tag = "T" + QByteArray::number(++m_tag);
    return Send(tag + ' ' + command + "\r\n", error);
}

bool ImapConnection::ReadResponse(ImapResponse &resp, QString &error)
{
    resp = ImapResponse{};
    m_answerEnd = Now() + m_answerMs;
    const bool ok = ReadResponseLines(resp, error);
    m_answerEnd = 0;
    return ok;
}

bool ImapConnection::StillOpen()
{
    if (!m_h || m_socket == CURL_SOCKET_BAD)
        return false;
    if (m_in.indexOf("* BYE", m_pos) >= 0)
        return false;
    if (platform::WaitForSocket(qintptr(m_socket), false, 0) <= 0)
        return true;
    QString error;
    if (!Receive(error))
        return false;
    return m_in.indexOf("* BYE", m_pos) < 0;
}

void ImapConnection::Logout()
{
    QByteArray tag;
    QString error;
    if (!m_h || m_socket == CURL_SOCKET_BAD || !Command("LOGOUT", tag, error))
        return;
    m_idleMs = std::min<qint64>(m_idleMs, 2000);
    // The import is done: a server slow to say goodbye is no news for the status line.
    m_status.clear();
    ImapResponse resp;
    while (ReadResponse(resp, error) && !resp.Text.startsWith(QByteArray(tag + ' '))) {
    }
}

// Asks Cancel (when `always`, or when it was last asked kCancelEveryMs ago); true to stop.
bool ImapConnection::AskCancel(bool always)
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
bool ImapConnection::WithinLimits(bool always, QString &error)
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
void ImapConnection::SayWaited(qint64 start, int &saidSeconds, int limitSeconds)
{
    const int waited = int((Now() - start) / 1000);
    if (waited <= saidSeconds || m_status.isEmpty())
        return;
    saidSeconds = waited;
    ReportStatus(m_r, WaitingWords(m_status, waited, limitSeconds));
}

// Waits until the server has sent something (or, `forWriting`, takes more), within the limits.
bool ImapConnection::Wait(bool forWriting, QString &error)
{
    const qint64 start = Now();
    const qint64 idleEnd = start + m_idleMs;
    int saidSeconds = 0;
    for (;;) {
        if (!WithinLimits(false, error))
            return false;
        const qint64 now = Now();
        if (now >= idleEnd) {
            error = QStringLiteral("the server did not answer within %1").arg(DurationWords(int(m_idleMs / 1000)));
            return false;
        }
        SayWaited(start, saidSeconds, int(m_idleMs / 1000));
        qint64 slice = std::min<qint64>(kSliceMs, idleEnd - now);
        if (m_answerEnd > 0)
            slice = std::max<qint64>(0, std::min(slice, m_answerEnd - now));
        const int ready = platform::WaitForSocket(qintptr(m_socket), forWriting, int(slice));
        if (ready > 0) {
            // The server answered: the status line no longer counts.
            if (saidSeconds > 0)
                ReportStatus(m_r, m_status);
            return true;
        }
        if (ready < 0) {
            error = QStringLiteral("waiting for the server failed");
            return false;
        }
    }
}

QString ImapConnection::LostWords(CURLcode rc) const
{
    ReportDebug(m_r, QStringLiteral("IMAP connection lost: ") + QString::fromUtf8(curl_easy_strerror(rc)));
    return QStringLiteral("the connection to the server was lost");
}

bool ImapConnection::Receive(QString &error)
{
    char buf[65536];
    for (;;) {
        // A server that keeps sending is held to the same limits as one that keeps us waiting.
        if (!WithinLimits(false, error))
            return false;
        size_t n = 0;
        const CURLcode rc = curl_easy_recv(m_h, buf, sizeof buf, &n);
        if (rc == CURLE_AGAIN) {
            if (!Wait(false, error))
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
bool ImapConnection::ReadLine(QByteArray &line, QString &error)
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

bool ImapConnection::ReadBytes(qint64 n, QByteArray *out, QString &error)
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

bool ImapConnection::ReadResponseLines(ImapResponse &resp, QString &error)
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
            error = QStringLiteral("the server announced a message of %1 bytes (more than %2 is not read)")
                        .arg(n)
                        .arg(SizeWords(kMaxImapLiteral));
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
