#pragma once
// IMAP URLs and netrc files: what a mail source's text names (server, port, user, folder, a
// password written into it) and the password a netrc file gives for a server and user. Pure
// functions over texts, and beside them the thin wrappers that look at the netrc file itself.
#include <QByteArrayView>
#include <QString>

// An IMAP mail source: imaps://user@host[:port]/Folder, or imap:// for a server without TLS.
struct ImapUrl {
    bool Ok = false;
    QString Error;    // why the text is no IMAP URL, when !Ok
    bool Tls = true;  // imaps://
    QString User;
    QString Password;  // from the URL; usually empty
    QString Host;
    int Port = 993;  // 993 for imaps, 143 for imap
    QString Folder;
    // The source as it may be shown and stored: the text without the password.
    QString Shown;
};

// True when the text begins with "imap://" or "imaps://" (any letter case).
bool IsImapSource(const QString &source);

// Takes the text of an IMAP URL (blanks around it ignored) and gives its parts. Accepted layouts:
//   imaps://user@host/Folder      imap://user@host:1143/Folder      imaps://user:password@host
//   the scheme in any letter case;
//   the user name and the password end at the LAST "@" of the text, so a password may hold
//     "/", "#", "?", "@", ":" and "%" as typed (an "@" in the folder is written %40);
//   the password begins after the first ":" of the user part (a ":" in the user name: %3A);
//   "%" and two hex digits are undone in the user name, the password and the folder
//     ("pat%40field", "Sent%20Items"); a "%" not followed by two hex digits stays as it is;
//   an IPv6 host in brackets ([::1]:1993); no folder or "/" alone means INBOX.
// Fails (Ok false, Error set) without the scheme, a server, a user, with a port that is no number
// of 1 to 65535, a server name with characters no host name has, or a control character in the
// user name or the folder.
ImapUrl ParseImapUrl(const QString &text);

// The source as it may be shown, logged and stored: an IMAP URL loses its password (split as
// ParseImapUrl splits it); one ParseImapUrl cannot read shows "***" for everything between "://"
// and its last "@". Other texts stay as they are.
QString ShownMailSource(const QString &source);

// The password a netrc text gives the host and user: that of the first "machine <host>" entry
// (host in any letter case) whose login is the user or that names no login, else that of a
// "default" entry. Words are separated by blanks and line ends; a word may be written in double
// quotes (with \" \\ \n \r \t inside); "#" at the start of a word comments out the rest of the
// line; a "macdef" entry is passed over up to its empty line. Empty when nothing matches.
QString NetrcPasswordIn(QByteArrayView netrc, const QString &host, const QString &user);

// NetrcPasswordIn over a file; empty when the file cannot be read. The file's permissions are
// not looked at here (NetrcRefusal).
QString NetrcPassword(const QString &netrcFile, const QString &host, const QString &user);

// Whether the netrc file gives a password for the host and user (NetrcPassword not empty).
bool NetrcHasPassword(const QString &netrcFile, const QString &host, const QString &user);

// Why a netrc file must not be used: other users than its owner may read or change it (any
// group or other permission bit set). Gives the line, e.g. "~/.netrc can be read by other users
// (mode 0644), so it is not used: chmod 600 ~/.netrc", with `shownName` for the file; empty when
// the file may be used or does not exist.
QString NetrcRefusal(const QString &netrcFile, const QString &shownName);

// The netrc file read for IMAP passwords: $HOME/.netrc.
QString DefaultNetrcFile();
