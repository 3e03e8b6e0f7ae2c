#include "imapsource.h"

#include "imapconnection.h"
#include "quantitywords.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// The whole mebibytes of a size, as a number ("64" for kMaxImapMessage).
QString MiB(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// The status word of a tagged response ("OK", "NO", "BAD") and the text after it.
bool IsTagged(const ImapResponse &resp, const QByteArray &tag)
{
    return resp.Text.startsWith(QByteArray(tag + ' '));
}
QByteArray TaggedStatus(const ImapResponse &resp, const QByteArray &tag)
{
    const QByteArray rest = resp.Text.mid(tag.size() + 1);
    const qsizetype blank = rest.indexOf(' ');
    return (blank < 0 ? rest : rest.left(blank)).toUpper();
}
QString TaggedText(const ImapResponse &resp, const QByteArray &tag)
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
            const std::function<bool(const ImapResponse &)> &each = {})
{
    QByteArray tag;
    if (!c.Command(command, tag, error))
        return Outcome::Failed;
    ImapResponse resp;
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
                const std::function<bool(const ImapResponse &)> &each = {})
{
    return Run(c, command, error, each) == Outcome::Ok;
}

// The server's capabilities, upper-cased, from an answer to CAPABILITY.
bool ReadCapabilities(ImapConnection &c, QSet<QByteArray> &caps, QString &error)
{
    return RunCommand(c, "CAPABILITY", error, [&](const ImapResponse &resp) {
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
    ImapResponse resp;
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
    ImapResponse resp;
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

}  // namespace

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

QString WaitingWords(const QString &status, int waitedSeconds, int limitSeconds)
{
    if (waitedSeconds < 1)
        return status;
    // One pass: a "%3A" of the user's name in the status is no place for the numbers.
    return QStringLiteral("%1: %2 s of %3").arg(status, QString::number(waitedSeconds), DurationWords(limitSeconds));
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
    const Outcome examined = Run(c, "EXAMINE " + ImapQuoted(url.Folder), error, [&](const ImapResponse &resp) {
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
    const Outcome searched = Run(c, search, error, [&](const ImapResponse &resp) {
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
                         .arg(QString::number(uid), url.Shown, MiB(kMaxImapMessage)));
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
            Run(c, "UID FETCH " + set + " (UID RFC822.SIZE)", error, [&](const ImapResponse &resp) {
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
            Run(c, "UID FETCH " + wanted + " (UID BODY.PEEK[])", error, [&](const ImapResponse &resp) {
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
