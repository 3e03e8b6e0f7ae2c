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

#include "reportparser.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// A solution report as the import sees it.
struct SolutionIdentity {
    bool Found = false;  // the text holds an OPUS solution: a start time and coordinates
    QString Key;         // "FILE: <name> <job> ..." with blanks collapsed, or "TEXT <sha-256 hex>"
    QString FileName;    // "<yyyy-mm-dd>_<hhmm>_<MARK>_<job>.eml", e.g. 2024-04-30_1530_SFKW_OP1716177177447.eml
    // What a whole report always has and this one lacks (a value the parser missed, the UTM
    // rows, what follows them); empty for a whole report.
    QString Lacks;
};

// The solution in the clean lines of one report (ReadReportLines). Not Found when the lines hold
// no start time that decodes, or neither geographic nor ECEF coordinates. The name's mark is the
// first four characters of the RINEX file upper-cased (of the FILE line's file when there is no
// RINEX FILE line, else "MARK"); the job is the token after the file name on the FILE line, or
// "T" and 16 hex digits of the hash without one. Characters other than letters, digits and "-"
// become "-" in the name's parts, so a report's text cannot name a path.
SolutionIdentity IdentifySolution(const QStringList &lines);

// What a found solution's report lacks to be whole, or empty: every value the parser expects
// (ParseResult::Missing), the UTM coordinates (the "Northing (Y)" and "Easting (X)" rows, or the
// "UTM(Zone ...)" row of the oldest layout), and a line that only follows the UTM/SPC block (a
// whole "US NATIONAL GRID DESIGNATOR: ...(...)" line, "BASE STATIONS USED", or the closing
// "This position and the above vector components ..."). A report cut while it was written
// misses one of them.
QString IncompleteReportLacks(const QStringList &lines, const ParseResult &parsed);

// The header lines an imported message is written with, in the message's own line ends:
// "X-Tallisk-Solution: <key>" and "X-Tallisk-Message: <sha-1 of the message as received>". They
// let a later import know the file's solution, and the message it came from, without decoding it.
QByteArray ImportedHeaders(const QString &key, const QByteArray &messageHash, const QByteArray &message);

// The solution key and the "MESSAGE <sha-1>" key named by those header lines at the start of a
// file: the first line "X-Tallisk-Solution: ", and a second "X-Tallisk-Message: " line when there
// is one. Lines of that kind further down belong to the message as it was received (anybody can
// write them into a mail) and are not read. Empty when the file does not begin with an
// "X-Tallisk-Solution: " line.
QStringList ImportedKeys(QByteArrayView head);

// What one import did.
struct ImportTally {
    int New = 0;           // solutions written into the folder
    int AlreadyThere = 0;  // solutions the folder already had (or an earlier message of this import)
    int ImportedBefore = 0;  // solutions an earlier import wrote that are no longer in the folder
    int Other = 0;         // messages without an OPUS solution report
    int Incomplete = 0;    // messages whose OPUS report is not whole yet; read again next time
    int Cut = 0;           // messages whose OPUS report was cut for good (more mail came after them); skipped
};

// "Imported N new OPUS solutions from <source> (M already there, K other messages)", each count
// with its noun in the number it calls for ("1 new OPUS solution", "1 other message"). When some
// solutions were imported before and have left the folder since, ", J already imported before
// (deleted since?)" follows "already there".
QString ImportedLine(const QString &source, const ImportTally &tally);

// "!!!! <source>: message <number> holds an incomplete OPUS report (still being written?); it
// will be read again next run"
QString IncompleteMessageLine(const QString &source, const QString &number);

// "!!!! <source>: message <number> holds an incomplete OPUS report, and more messages follow it:
// cut for good; skipped"
QString CutMessageLine(const QString &source, const QString &number);

// What became of one message offered to the import.
enum class OfferOutcome {
    Taken,       // written, already there, or no OPUS solution: done with for good
    Incomplete,  // an OPUS report that is not whole (logged): to be read again next time
    Failed,      // the file could not be written (logged): the import should end
};

// Writes the new solutions of the messages it is offered into one report folder.
class SolutionImporter {
public:
    // `folder` with its trailing delimiter (empty: the current folder). Lines go to r.log, and
    // progress ("Reading mail from <source>: n messages") to r.status.
    SolutionImporter(const QString &folder, const Reporter &r);

    // Learns the solutions of the report files already in the folder (IsReportFileName; the
    // files are read as a run reads them). A file that cannot be read is left out with a line.
    // Take calls it before the first message when nobody did; an import with nothing new never
    // lists the folder.
    void IndexFolder();

    // One message's bytes, named in lines as "message <number> of <source>". Writes it as
    // <FileName>.eml when its solution is new (with "_2", "_3"... before ".eml" where another
    // solution took the name), or over a file this import wrote before whose report is not
    // whole ("Replaced <file>: its OPUS report was incomplete"). A message whose report is not
    // whole is not written: IncompleteMessageLine, and Incomplete. Failed when the file could not
    // be written: Failure() then says why (the logged line without its "!!!!! "), and the import
    // should end.
    OfferOutcome Take(const QByteArray &message, const QString &source, const QString &number);

    // As Take, but a message whose report is not whole is neither logged nor counted: the
    // caller learns later whether the mail program may still be writing it (it is the mailbox's
    // last message) and then calls HeldIncomplete or SkippedCut for it.
    OfferOutcome TakeHoldingIncomplete(const QByteArray &message, const QString &source,
                                       const QString &number);
    // Logs IncompleteMessageLine and counts the message Incomplete: it is read again next time.
    void HeldIncomplete(const QString &source, const QString &number);
    // Logs CutMessageLine and counts the message Cut: it is done with for good.
    void SkippedCut(const QString &source, const QString &number);

    // The keys of the solutions earlier imports wrote into this folder (ReadImportedList). A
    // solution among them is never written again, even when its file has gone from the folder
    // (the person deleted it): it counts ImportedBefore.
    void SetImportedBefore(const QSet<QString> &keys) { m_imported = keys; }
    // Those keys with the solutions this import wrote, and the keys of files earlier imports
    // wrote that the folder still holds (when it was listed); ImportedChanged tells whether
    // they differ from what SetImportedBefore gave.
    const QSet<QString> &ImportedSolutions() const { return m_imported; }
    bool ImportedChanged() const { return m_importedChanged; }

    const ImportTally &Tally() const { return m_tally; }
    QString Failure() const { return m_failure; }

    // Asked before each message: true ends the import there (ImportFromMbox and
    // ImportFromMaildir then answer false, and Stopped() is true).
    void SetCancel(std::function<bool()> cancel) { m_cancel = std::move(cancel); }
    bool Stop()
    {
        if (!m_stopped && m_cancel && m_cancel())
            m_stopped = true;
        return m_stopped;
    }
    bool Stopped() const { return m_stopped; }

private:
    OfferOutcome TakeNamed(const QByteArray &message, const QString &where, const QString &incompleteLine);
    QString FreeName(const QString &fileName);
    bool Write(const QString &name, const QByteArray &bytes, bool fresh);

    QString m_folder;
    Reporter m_r;
    bool m_indexed = false;
    QSet<QString> m_known;                 // solution and message keys of the folder
    QSet<QString> m_imported;              // solution keys ever written into the folder by an import
    bool m_importedChanged = false;
    QHash<QString, QString> m_importedBy;  // solution key -> name of the file an import wrote for it, until checked
    QSet<QString> m_names;                 // file names of the folder, case-folded
    QHash<QString, int> m_nextNumber;      // name without ".eml", case-folded -> the number to try next
    ImportTally m_tally;
    QString m_failure;
    bool m_writeChecked = false;
    QString m_refusal;      // why the folder takes no new file; empty when it does
    std::function<bool()> m_cancel;
    bool m_stopped = false;
};

// Splits an mbox file into its messages, one piece of the file in memory at a time. Each byte
// is looked at once, however long its line: a line without a line end costs its length, and no
// more than one message (at most kMaxMessageBytes) is held.
class MboxReader {
public:
    explicit MboxReader(const QString &path);
    // False, with Error() set, when the file cannot be opened or is no regular file.
    bool Open();
    // Goes on from `offset`, where a message's "From " line must begin, numbering the messages
    // after `messagesBefore`. False (nothing changed) when no separator line begins there.
    bool Seek(qint64 offset, int messagesBefore);
    // The next message: its bytes without the "From " line, ">From " unescaped, and its number
    // (from 1). False at the end or on a read error (Error() then set). Text before the first
    // "From " line and messages of more than kMaxMessageBytes are skipped; Skipped() describes
    // each skip.
    bool Next(QByteArray &message, int &number);
    QString Error() const { return m_error; }
    // Lines for what was passed over since the last call, then cleared.
    QStringList TakeSkipped();
    // Where the message Next gave last ends in the file (where the next "From " line begins, or
    // the file's end), and whether its last byte is a line end (a message the mail program is
    // still writing at the file's end may not have one).
    qint64 MessageEnd() const { return m_givenEnd; }
    bool MessageEndsWithLineEnd() const { return m_givenLineEnd; }

    static constexpr qint64 kMaxMessageBytes = qint64(64) * 1024 * 1024;
    static constexpr qint64 kChunkBytes = qint64(1) * 1024 * 1024;
    // A separator line is short; a longer line is body text whatever it begins with.
    static constexpr qsizetype kMaxSeparatorLine = 1024;

private:
    bool Fill();
    void EndLine();
    void AppendToMessage(QByteArrayView bytes);
    bool EndMessage(qint64 end, QByteArray &message, int &number);
    void BeforeFirstMessage(qint64 end);
    bool SeparatorLine(QByteArray &message, int &number);

    QString m_path;
    QFile m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;        // next byte of m_buf to look at
    qint64 m_bufOffset = 0;     // file offset of m_buf[0]
    bool m_eof = false;
    // The line being read: its first bytes (up to kMaxSeparatorLine + 1), whether the rest went
    // on into the message already, and where it began.
    bool m_lineOpen = false;
    QByteArray m_lineHead;
    bool m_lineStreaming = false;
    qint64 m_lineStart = 0;
    // The message being read.
    bool m_inMessage = false;
    QByteArray m_message;
    qint64 m_messageBytes = 0;
    bool m_messageLineEnd = true;
    bool m_beforeText = false; // any of them not blank
    bool m_beforeReported = false;
    int m_number = 0;
    qint64 m_givenEnd = -1;
    bool m_givenLineEnd = true;
    QString m_error;
    QStringList m_skipped;
};

// True for an mbox separator line ("From " at its start and a time of day hh:mm in it).
bool IsMboxFromLine(QByteArrayView line);

// The message files of a Maildir folder: the regular files of "cur" and "new" whose names do not
// begin with ".", each sorted by name (Maildir names begin with the delivery time).
QStringList MaildirMessageFiles(const QString &folder);

// True when `folder` has a "cur" or "new" sub-folder.
bool IsMaildir(const QString &folder);

// How far an mbox file was read: the offset where the first message not done with begins (or the
// file's end), how many messages lie before it, the file's size and modification time then, and a
// SHA-256 of the (up to) 64 KiB before the offset. Kept in the settings as
// "mbox <offset> <messages> <size> <mtime ms> <hash hex>".
struct MboxMark {
    qint64 Offset = 0;
    int Messages = 0;
    qint64 Size = 0;
    qint64 ModifiedMs = 0;
    QByteArray TailHash;  // hex; empty for no mark
    bool operator==(const MboxMark &) const = default;
};
QString MboxMarkText(const MboxMark &mark);
// An empty mark (read the file whole) for a text of another form.
MboxMark ParseMboxMark(const QString &text);

// The SHA-256 (hex) of the up to 64 KiB of `path` before `offset`; empty when they cannot be read.
QByteArray MboxTailHash(const QString &path, qint64 offset);

// True when the file has only grown since `mark` was taken: at least as long as the mark's
// offset, and the 64 KiB before it unchanged. False for a file rewritten since (a mail program
// compacts a folder after deletions), or no mark.
bool MboxGrewOnly(const QString &path, const MboxMark &mark);

// The unique part of a Maildir message file's name, the same while its flags change: the name up
// to its info (":2,..." or, on file systems without ":", "!2,...").
QString MaildirUniqueName(const QString &fileName);

// True when the import may go on from `mark` rather than read the file whole: the file only grew
// since (MboxGrewOnly), and it is longer than it was or its modification time is the same. A
// file rewritten to the same size with the same last 64 KiB (one message swapped for another
// as long) has a new modification time and is not longer: it is read whole.
bool MboxReadFromMark(const QString &path, const MboxMark &mark);

// The import from an mbox file into `importer`, from `mark` on when MboxReadFromMark, else from
// its start; `mark` becomes how far it was read now (never past the last message when its
// report is not whole or it has no line end: the mail program may still be writing it). A
// message whose report is not whole with more messages after it can no longer be finished: it
// is skipped with CutMessageLine, and the mark moves past it. False, with one "!!!!! "
// line in r.log, when the source cannot be read or a message cannot be written.
bool ImportFromMbox(const QString &path, SolutionImporter &importer, MboxMark &mark, const Reporter &r);

// The import from a Maildir folder into `importer`: only message files whose unique names are
// not in `seen`; `seen` becomes the unique names present and done with (a message whose report
// is not whole, or a file that cannot be read, stays out and is read again next time). A message
// file that cannot be read is skipped with a line. A message the mail program moved after the
// folder was listed (from "new" into "cur", or to other flags) is read under its new name, the
// same message by its unique name; one that is no longer anywhere gets "!! Message <file> was
// moved or removed by the mail program while the mail was read; a later run reads it if it is
// still in the mailbox" and stays out of `seen`. False, with one "!!!!! " line, when a message
// cannot be written.
bool ImportFromMaildir(const QString &folder, SolutionImporter &importer, QSet<QString> &seen, const Reporter &r);

// For tests: called with the path of each message file ImportFromMaildir is about to open, so
// that a test can move or remove it as a mail program would at that moment. Empty: nothing is
// called (the default).
void SetMaildirOpenHookForTesting(std::function<void(const QString &file)> hook);
