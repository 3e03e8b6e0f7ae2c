#pragma once
// One import from the mail source of Tallisk's settings into the report folder, whatever kind of
// source it is (mbox file, Maildir folder, IMAP URL). See mailimport.h and imapsource.h.
#include "imapsource.h"
#include "mailimport.h"
#include "reporter.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <functional>

enum class MailSourceKind { None, Mbox, Maildir, Imap, Missing, NoMailbox };

// What `source` names: None for an empty text, Imap for an imap:// or imaps:// URL, Maildir for
// a folder with "cur" or "new", Mbox for a file, Missing when nothing is there, NoMailbox for a
// folder that is no Maildir.
MailSourceKind KindOfMailSource(const QString &source);

struct MailImportRequest {
    QString Source;                  // as set; an IMAP URL may hold a password
    QString Folder;                  // the report folder, with its trailing delimiter
    bool AllowInsecureImap = false;  // imap:// without TLS was allowed for this run
    ImapMark Since;                  // how far the IMAP folder was read before
    // Asks the person at the screen for the IMAP password of "user@host", once the server asks
    // for one; `serverWords` says why a password given before was refused (empty the first time).
    // Empty when cancelled. Null when no one is there: then only ~/.netrc can give it.
    std::function<QString(const QString &account, const QString &serverWords)> AskPassword;
    // Asked while the import waits on the server or between messages: true stops it.
    std::function<bool()> Cancel;
    QString NetrcFile;               // empty: DefaultNetrcFile()
    int TimeoutSeconds = 60;
    int ImapBatchSize = 100;         // messages fetched by one IMAP command
    // How far an mbox file or a Maildir folder was read before (the text SourceMark gave last
    // time; empty: read it whole), and the file that keeps the names of a Maildir's messages
    // done with (empty: none kept, the folder is read whole). The list is written only when the
    // names change. One that cannot be written leaves the import as it was with a "!!!! " line
    // (the next run looks at those messages again, and finds their solutions known) and
    // SourceMark empty.
    QString SourceMark;
    QString SeenFile;
    // The file that keeps the solutions imported into Folder before (ImportedListFile; empty:
    // none kept). A solution named there is never written again, whatever the source's marks
    // say: one the person deleted from the folder stays deleted.
    QString ImportedFile;
};

struct MailImportResult {
    bool Ok = true;        // false after a "!!!!! " line: the import failed in part or whole
    ImportTally Tally;
    bool Imap = false;     // Mark applies
    ImapMark Mark;         // how far the IMAP folder has been read now
    QString SourceMark;    // how far the mbox file or Maildir folder has been read now; empty: unchanged
    QString Failure;       // what failed, in a person's words, when !Ok
    bool PasswordRefused = false;  // the server refused the user name or password
};

// Imports the new OPUS solutions of the source into the folder and logs
// "Imported N new OPUS solutions from <source> (M already there, K other messages)", the source
// shown without a password. A source that cannot be read, a refused login, a missing IMAP
// folder, a message that cannot be written, or no password where no one can type it: one
// "!!!!! " line, and Ok false. Nothing is changed in the source.
MailImportResult ImportMail(const MailImportRequest &request, const Reporter &r);

// The unique names of a Maildir's messages done with, as kept between imports: a heading line
// ("Tallisk Maildir messages read 1"), then one name per line. An empty set for a file that is
// missing, unreadable, of another form, or refused by SeenListRefusal.
inline constexpr QByteArrayView kSeenListHeading = "Tallisk Maildir messages read 1";
inline constexpr qint64 kMaxSeenListBytes = qint64(64) * 1024 * 1024;
QSet<QString> ReadSeenList(const QString &path);
// Why the list at `path` is not to be read, or empty when it is (or is missing): "it is no
// regular file" (a FIFO would never end, a device such as /dev/zero never stop), or "it is
// larger than 64 MiB".
QString SeenListRefusal(const QString &path);
// Writes the list through the one safe writer; empty on success, else why not.
QString WriteSeenList(const QString &path, const QSet<QString> &seen);

// The solutions imported into one report folder, as kept between imports: a heading line
// ("Tallisk solutions imported 1"), then one solution key per line. Read as the Maildir list is:
// an empty set for a file that is missing, unreadable, of another form, or refused by
// SeenListRefusal.
inline constexpr QByteArrayView kImportedListHeading = "Tallisk solutions imported 1";
QSet<QString> ReadImportedList(const QString &path);
// Writes the list through the one safe writer; empty on success, else why not.
QString WriteImportedList(const QString &path, const QSet<QString> &keys);
// The file beside the settings file `iniName` that keeps the solutions imported into the report
// folder `folder`: "imported-<16 hex digits of the hash of the folder's absolute path>.list".
// Removing it lets solutions deleted from the folder be imported again.
QString ImportedListFile(const QString &iniName, const QString &folder);
