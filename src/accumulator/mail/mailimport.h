#pragma once
// Importing OPUS solutions from a mailbox into the report folder: every message whose text (as
// the report reader decodes a saved .eml) holds an OPUS solution report is written into the
// folder as an .eml file, once per solution, however often it arrives. The mailbox is only read.
//
// Sources:
// - an mbox file (Thunderbird's local folders, Google Takeout): messages begin at "From " lines
//   that carry a time of day ("From sender Wed May 22 17:41:09 2024"); body lines escaped as
//   ">From ", ">>From " and so on lose one ">" (mboxrd); the mbox is read in 1 MiB pieces, so
//   memory does not grow with its size;
// - a Maildir folder (Evolution, KMail, mutt): one message per file in "cur" and "new";
// - an IMAP folder, imaps://user@host[:port]/Folder (imapsource.h).
//
// A solution is known by the report's FILE line (the uploaded file's name and the job, together:
// one upload of a ZIP gives every report the same job), or, without a FILE line, by a hash of
// the report's clean lines. Reports already in the folder count, whatever their names. Each
// imported file begins with header lines that name its solution and the message it came from
// (ImportedHeaders), so that reading the mailbox again costs little.
#include "reporter.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// A solution report as the import sees it.
struct SolutionIdentity {
    bool Found = false;  // the text holds an OPUS solution: a start time and coordinates
    QString Key;         // "FILE: <name> <job> ..." with blanks collapsed, or "TEXT <sha-256 hex>"
    QString FileName;    // "<yyyy-mm-dd>_<hhmm>_<MARK>_<job>.eml", e.g. 2024-04-30_1530_SFKW_OP1716177177447.eml
};

// The solution in the clean lines of one report (ReadReportLines). Not Found when the lines hold
// no start time that decodes, or neither geographic nor ECEF coordinates. The name's mark is the
// first four characters of the RINEX file upper-cased (of the FILE line's file when there is no
// RINEX FILE line, else "MARK"); the job is the token after the file name on the FILE line, or
// "T" and 16 hex digits of the hash without one. Characters other than letters, digits and "-"
// become "-" in the name's parts, so a report's text cannot name a path.
SolutionIdentity IdentifySolution(const QStringList &lines);

// The header lines an imported message is written with, in the message's own line ends:
// "X-Tallisk-Solution: <key>" and "X-Tallisk-Message: <sha-1 of the message as received>". They
// let a later import know the file's solution, and the message it came from, without decoding it.
QByteArray ImportedHeaders(const QString &key, const QByteArray &messageHash, const QByteArray &message);

// The solution key and the "MESSAGE <sha-1>" key named by those header lines at the start of a
// file; empty when the file does not begin with an "X-Tallisk-Solution: " line.
QStringList ImportedKeys(QByteArrayView head);

// What one import did.
struct ImportTally {
    int New = 0;           // solutions written into the folder
    int AlreadyThere = 0;  // solutions the folder already had (or an earlier message of this import)
    int Other = 0;         // messages without an OPUS solution report
};

// "Imported N new OPUS solutions from <source> (M already there, K other messages)"
QString ImportedLine(const QString &source, const ImportTally &tally);

// Writes the new solutions of the messages it is offered into one report folder.
class SolutionImporter {
public:
    // `folder` with its trailing delimiter (empty: the current folder). Lines go to r.log, and
    // progress ("Import @ n of <source>") to r.status.
    SolutionImporter(const QString &folder, const Reporter &r);

    // Learns the solutions of the report files already in the folder (IsReportFileName; the
    // files are read as a run reads them). A file that cannot be read is left out with a line.
    void IndexFolder();

    // One message's bytes, named in lines by `where` ("message 12 of <mbox>"). Writes it as
    // <FileName>.eml when its solution is new (with "_2", "_3"... before ".eml" where another
    // solution took the name). False when the file could not be written: Failure() then has the
    // line, and the import should end.
    bool Offer(const QByteArray &message, const QString &where);

    const ImportTally &Tally() const { return m_tally; }
    QString Failure() const { return m_failure; }

private:
    QString FreeName(const QString &fileName) const;

    QString m_folder;
    Reporter m_r;
    QSet<QString> m_known;  // solution keys of the folder
    QSet<QString> m_names;  // file names of the folder, case-folded
    ImportTally m_tally;
    QString m_failure;
    bool m_writeChecked = false;
    QString m_refusal;      // why the folder takes no new file; empty when it does
};

// Splits an mbox file into its messages, one piece of the file in memory at a time.
class MboxReader {
public:
    explicit MboxReader(const QString &path);
    // False, with Error() set, when the file cannot be opened or is no regular file.
    bool Open();
    // The next message: its bytes without the "From " line, ">From " unescaped, and its number
    // (from 1). False at the end or on a read error (Error() then set). Text before the first
    // "From " line and messages of more than kMaxMessageBytes are skipped; Skipped() describes
    // each skip.
    bool Next(QByteArray &message, int &number);
    QString Error() const { return m_error; }
    // Lines for what was passed over since the last call, then cleared.
    QStringList TakeSkipped();

    static constexpr qint64 kMaxMessageBytes = qint64(64) * 1024 * 1024;
    static constexpr qint64 kChunkBytes = qint64(1) * 1024 * 1024;

private:
    bool Fill();
    qsizetype FindSeparator(qsizetype from) const;

    QString m_path;
    QFile m_file;
    QByteArray m_buf;
    qsizetype m_start = -1;  // start of the current message's "From " line in m_buf; -1 before the first
    qsizetype m_scan = 0;    // where the search for the next separator goes on
    qint64 m_dropped = 0;    // bytes of an oversized message passed over
    bool m_eof = false;
    int m_number = 0;
    QString m_error;
    QStringList m_skipped;
};

// True for an mbox separator line ("From " at its start and a time of day hh:mm in it).
bool IsMboxFromLine(QByteArrayView line);

// The message of an mbox entry: the first line (the "From " line) removed and every line that
// begins with one or more ">" before "From " loses one ">".
QByteArray UnescapeMboxMessage(QByteArrayView entry);

// The message files of a Maildir folder: the regular files of "cur" and "new" whose names do not
// begin with ".", each sorted by name (Maildir names begin with the delivery time).
QStringList MaildirMessageFiles(const QString &folder);

// True when `folder` has a "cur" or "new" sub-folder.
bool IsMaildir(const QString &folder);

// The import from an mbox file or a Maildir folder into `importer`. False, with one "!!!!! "
// line in r.log, when the source cannot be read (a message file of a Maildir that cannot be
// read is skipped with a line) or a message cannot be written.
bool ImportFromMbox(const QString &path, SolutionImporter &importer, const Reporter &r);
bool ImportFromMaildir(const QString &folder, SolutionImporter &importer, const Reporter &r);
