#pragma once
// Reading the new messages of one IMAP folder, without changing anything on the server: the
// folder is opened with EXAMINE (read-only) and messages are fetched with BODY.PEEK[], which
// leaves their \Seen flag alone. libcurl makes the connection (TLS with the certificate and the
// host name checked, STARTTLS on imap:// where the server offers it) and reads the greeting; it is
// given no user, so it stops there, and the login (LOGIN or AUTHENTICATE PLAIN) and every command
// after it are ours. So the password is asked for only once a server is there that wants one.
#include "imapurl.h"
#include "reporter.h"

#include <QByteArray>
#include <QString>
#include <functional>

// How far a folder was read: its UIDVALIDITY and the highest UID imported. Kept in the settings
// file as "<uidvalidity>:<last uid>".
struct ImapMark {
    quint32 UidValidity = 0;
    quint32 LastUid = 0;
    bool operator==(const ImapMark &) const = default;
};
QString ImapMarkText(const ImapMark &m);
// {0, 0} for a text that is not two numbers separated by ":".
ImapMark ParseImapMark(const QString &text);

// The status line while the server keeps us waiting: the status as it was, the whole seconds
// waited and the limit (DurationWords, quantitywords.h), "Connecting to 127.0.0.1: 12 s of 60 s";
// the status alone before the first second is out.
QString WaitingWords(const QString &status, int waitedSeconds, int limitSeconds);

// Words a person knows for a connection that could not be made: curlCode is libcurl's code of
// the connection attempt, osErrno the system's error of its last connect (0 when none). E.g.
// "cannot connect to 127.0.0.1:18993 (connection refused)", "cannot find the server
// mail.example.org", "the server did not answer within 60 s", "the certificate of
// mail.example.org is not trusted". Never empty.
QString ConnectFailureWords(int curlCode, int osErrno, const QString &host, int port, int timeoutSeconds);

// The failure of a fetch that was stopped through ImapFetchOptions::Cancel.
QString ImportStoppedWords();

// What a fetch did.
struct ImapFetchResult {
    bool Ok = false;
    QString Error;  // why it ended early, when !Ok, in words a person knows (ConnectFailureWords,
                    // "the server refused the user name or password", "the import was stopped", ...)
    ImapMark Mark;  // how far the folder has now been read (every message up to LastUid taken)
    bool UidValidityChanged = false;
    int Messages = 0;              // messages handed to `take`, and those skipped as too large
    bool PasswordRefused = false;  // the server refused the user name or password, and no other was taken
    bool Stopped = false;          // Cancel ended it
};

// What became of one fetched message.
enum class ImapTake { Taken, Later, Stop };

struct ImapFetchOptions {
    QString Password;  // from the URL or ~/.netrc; empty: AskPassword once the server wants a login
    // Asks for the password of "user@host" after the connection (and TLS) is made: serverWords
    // empty at first, and once more with the server's words when it refused the password asked
    // for. Empty: none given. Null: no one there to ask.
    std::function<QString(const QString &account, const QString &serverWords)> AskPassword;
    // Asked at least every 200 ms while connecting and waiting on the server; true stops the fetch.
    std::function<bool()> Cancel;
    ImapMark Since;           // only messages with a higher UID, unless UIDVALIDITY changed
    int TimeoutSeconds = 60;  // for the connection and for each wait on the server
    // The longest one answer of the server may take (one message with its FETCH line), however
    // steadily its bytes come.
    int AnswerSeconds = 600;
    int BatchSize = 100;  // UIDs fetched by one command
    // Each message's bytes and UID: Taken, Later (not taken: the mark stays before it and it is
    // fetched again next time, but the fetch goes on), or Stop (the fetch ends; not taken).
    std::function<ImapTake(const QByteArray &message, quint32 uid)> take;
};

// The largest message fetched (one larger is skipped with a line), and the most the server may
// announce in one literal before the connection is given up.
constexpr qint64 kMaxImapMessage = qint64(64) * 1024 * 1024;
constexpr qint64 kMaxImapLiteral = qint64(128) * 1024 * 1024;

// Fetches the messages of the folder newer than options.Since and hands each to options.take, in
// UID order, each before the next answer is read; messages of more than kMaxImapMessage bytes
// (by their RFC822.SIZE) are not fetched but logged as skipped. Progress goes to r.status
// ("Connecting to <host>", "Opening <folder> on <host>", "Reading mail from <shown>: N
// messages"), and while the server keeps it waiting, once a second how long of how long it may
// (WaitingWords: "Connecting to <host>: 12 s of 60 s"). The password never appears
// in any line. Fails (Ok false, Error set) on a connection that cannot be made, a refused login,
// a folder that cannot be opened, a lost connection, a server silent for TimeoutSeconds, an
// answer taking longer than AnswerSeconds or announcing more than kMaxImapLiteral bytes, or
// Cancel; what was taken before stays taken (Mark).
// Environment: TALLISK_IMAP_CAINFO names a file of CA certificates to trust instead of the
// system's (a server with a certificate authority of its own, such as a test server).
ImapFetchResult FetchNewImapMessages(const ImapUrl &url, const ImapFetchOptions &options, const Reporter &r);

// The quoted form of an IMAP string: "..." with \ and " escaped. Only for texts ImapQuotable takes.
QByteArray ImapQuoted(const QString &text);

// True when the text can be sent as a quoted string: 7-bit, without NUL, CR or LF.
bool ImapQuotable(const QString &text);
