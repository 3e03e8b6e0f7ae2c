#pragma once
// Reading the new messages of one IMAP folder, without changing anything on the server: the
// folder is opened with EXAMINE (read-only) and messages are fetched with BODY.PEEK[], which
// leaves their \Seen flag alone. libcurl makes the connection (TLS with the certificate and the
// host name checked, the login by LOGIN or AUTHENTICATE PLAIN, the password given or taken from
// ~/.netrc); the commands after the login are ours.
#include "reporter.h"

#include <QByteArray>
#include <QString>
#include <functional>

// An IMAP mail source: imaps://user@host[:port]/Folder, or imap:// for a server without TLS.
// Accepted layouts: the scheme in any letter case; a user name with "%" escapes (an "@" in the
// name written %40); a password after the user name (user:password@host) is taken for the
// session but never shown; an IPv6 host in brackets; no folder or "/" alone means INBOX;
// the folder's "%" escapes undone ("Sent%20Items").
struct ImapUrl {
    bool Ok = false;
    QString Error;     // why the text is no IMAP URL, when !Ok
    bool Tls = true;   // imaps://
    QString User;
    QString Password;  // from the URL; usually empty
    QString Host;
    int Port = 993;    // 993 for imaps, 143 for imap
    QString Folder;
    // The source as it may be shown and stored: the URL without the password.
    QString Shown;
};

// True when the text begins with "imap://" or "imaps://" (any letter case).
bool IsImapSource(const QString &source);

ImapUrl ParseImapUrl(const QString &text);

// The source as it may be shown, logged and stored: an IMAP URL loses its password; other texts
// stay as they are.
QString ShownMailSource(const QString &source);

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

// Whether the netrc file holds a password for the host and user: a "machine <host>" entry with
// that login (or without a login) and a password, or a "default" entry with a password.
// False when the file cannot be read.
bool NetrcHasPassword(const QString &netrcFile, const QString &host, const QString &user);

// The netrc file libcurl reads: $HOME/.netrc.
QString DefaultNetrcFile();

// What a fetch did.
struct ImapFetchResult {
    bool Ok = false;
    QString Error;      // why it ended early, when !Ok: the connection, the login, the folder, ...
    ImapMark Mark;      // how far the folder has now been read (every message up to LastUid taken)
    bool UidValidityChanged = false;
    int Messages = 0;   // messages handed to `take`
};

struct ImapFetchOptions {
    QString Password;          // empty: ~/.netrc
    ImapMark Since;            // only messages with a higher UID, unless UIDVALIDITY changed
    int TimeoutSeconds = 60;   // for the connection and for each wait on the server
    int BatchSize = 100;       // UIDs fetched by one command
    // Each message's bytes and UID; false stops the fetch (the message then counts as not taken).
    std::function<bool(const QByteArray &message, quint32 uid)> take;
};

// Fetches the messages of the folder newer than options.Since and hands each to options.take, in
// UID order. Progress goes to r.status. The password never appears in any line.
// Environment: TALLISK_IMAP_CAINFO names a file of CA certificates to trust instead of the
// system's (a server with a certificate authority of its own, such as a test server).
ImapFetchResult FetchNewImapMessages(const ImapUrl &url, const ImapFetchOptions &options, const Reporter &r);

// The quoted form of an IMAP string: "..." with \ and " escaped.
QByteArray ImapQuoted(const QString &text);
