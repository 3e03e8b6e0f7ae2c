#include "imapurl.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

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
    platform::FileStatus status;
    if (!platform::QueryFileStatus(netrcFile, status))
        return {};
    const unsigned mode = status.permissions;
    if ((mode & 077u) == 0)
        return {};
    const QString how = (mode & 044u) ? QStringLiteral("read") : QStringLiteral("changed");
    return QStringLiteral("%1 can be %2 by other users (mode %3), so it is not used: chmod 600 %1")
        .arg(shownName, how, QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')));
}
