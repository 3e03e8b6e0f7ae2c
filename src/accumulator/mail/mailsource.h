#pragma once
// One import from the mail source of Tallisk's settings into the report folder, whatever kind of
// source it is (mbox file, Maildir folder, IMAP URL). See mailimport.h and imapsource.h.
#include "imapsource.h"
#include "mailimport.h"
#include "reporter.h"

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
    // Asks the person at the screen for the IMAP password of "user@host"; empty when cancelled.
    // Null when no one is there: then only ~/.netrc can give it.
    std::function<QString(const QString &account)> AskPassword;
    QString NetrcFile;               // empty: DefaultNetrcFile()
    int TimeoutSeconds = 60;
    int ImapBatchSize = 100;         // messages fetched by one IMAP command
};

struct MailImportResult {
    bool Ok = true;        // false after a "!!!!! " line: the import failed in part or whole
    ImportTally Tally;
    bool Imap = false;     // Mark applies
    ImapMark Mark;         // how far the IMAP folder has been read now
};

// Imports the new OPUS solutions of the source into the folder and logs
// "Imported N new OPUS solutions from <source> (M already there, K other messages)", the source
// shown without a password. A source that cannot be read, a refused login, a missing IMAP
// folder, a message that cannot be written, or no password where no one can type it: one
// "!!!!! " line, and Ok false. Nothing is changed in the source.
MailImportResult ImportMail(const MailImportRequest &request, const Reporter &r);
