#pragma once
// The submission driver: the batch over the pending queue, the intra-file delay and the closing
// countdown after an automatic run. The window hands in its live values through callbacks, so a
// value changed while a batch runs takes effect at the next point that reads it.
#include "opusupload.h"
#include "reporter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// A file this session sent to the service, remembered so that sending it again is asked first.
struct SentFile {
    QString path;          // absolute
    qint64 size = -1;      // -1: the file could not be looked at
    QDateTime modified;
    QDateTime sentAt;      // local time
    QString queuePosition; // as the service's results page address gave it; may be empty
};
// `file` as it is now: absolute path, size and modification time (size -1 when it is not there).
SentFile SentFileIdentity(const QString &file);
// The entry of `sent` with the same path, size and modification time as `file`; null when none.
const SentFile *FindSentFile(const QList<SentFile> &sent, const SentFile &file);
// Puts `file` into `sent`, replacing an entry of the same path.
void RememberSentFile(QList<SentFile> &sent, const SentFile &file);
// "stat2480.18o was sent to OPUS at 14:02 (queue position 3). Send it again?" (the queue
// position only when known).
QString SendAgainQuestion(const SentFile &previous);

// What the batch reads from the window, each at the moment it is needed.
struct BatchControls {
    std::function<QString()> filename;  // eFilename: the queue when FileList is empty
    std::function<QString()> email;     // eEmail, per file
    std::function<bool()> extended;     // cbExtended, per file
    std::function<QString()> projectId; // eProjectID, per file
    std::function<QString()> inc;       // eInc, per item
    std::function<QString()> exc;       // eExc, per item
    std::function<QString()> ifDelay;   // eIFDelay, after each item
    std::function<bool()> test;         // cbTest, per file
    std::function<bool()> saveLogFile;  // cbSaveLogFile, per file
    std::function<bool()> userAbort;    // Cancel was pressed
    std::function<bool()> closing;      // the window is closing: stop a transfer at once
    std::function<void()> idle;         // keep the window alive during a transfer
    std::function<void(const UploadProgress &)> uploadProgress; // the body going out
    std::function<void(const QString &)> logFileSaved; // an HTML log file was written (View Result)
    // Files sent this session: each file the service took (or may be processing, when Cancel came
    // while it answered) is put here; null: nothing is remembered.
    QList<SentFile> *sentFiles = nullptr;
    // Asked with SendAgainQuestion before a file of sentFiles is sent again (same path, size and
    // modification time): true sends it. Unset: sent without asking (a headless run).
    std::function<bool(const QString &question)> askSendAgain;
    // An item with "*" or "?" in its name is searched as the command line searches a wildcard
    // (FindMatchingFiles); with this set, in subfolders too.
    bool recurse = false;
};

enum class BatchEnd {
    Finished, // the queue ran out
    Aborted,  // Cancel was noticed (before a file, after its header, during an upload, in the
              // delay or between items): ended there
};

// What became of the files of one batch.
struct BatchTally {
    int submitted = 0; // sent and answered in full with HTTP 200 (test mode: checked, would be sent)
    int refused = 0;   // not sent: missing (also an archive, or a wildcard without a match),
                       // unreadable, not an observation file, a bad epoch line, header
                       // incomplete, no antenna type, an archive without a file, scratch folder
                       // unfit
    int failed = 0;    // sent but not answered in full (transfer or HTTP error, the file changed
                       // while sent), an error while submitting, or an archive entry lost to damage
    int cancelled = 0; // stopped by Cancel while being sent or while the service answered, or not
                       // reached because Cancel ended the batch (each named in the log)
    int unanswered = 0;   // sent whole, but the service's answer did not come: it may process it
    int notSentAgain = 0; // sent before this session; the user chose not to send it again
    bool anyItem = false; // at least one non-empty item was taken from the queue
    bool testMode = false; // test mode was on at the start of the batch or for one of its files
    int wouldSubmit = 0;   // of `submitted`: checked in test mode, nothing sent
    int repliesNotSaved = 0; // of `submitted`: the reply's .html log file could not be written
};

// One batch over `fileList` (items separated by ";"; taken from controls.filename when empty).
// Items are cut off the front as they are worked on, so `fileList` is read afresh at each item and
// what is left there after the batch is the queue of the next one. Of a ZIP item, the entries
// that pass the header check are extracted into `tempFolder` (the run's own scratch folder,
// emptied before each item; the others count as refused); a damaged archive gives its "!!! "
// lines, what extracted cleanly is still submitted and the batch goes on. Files without antenna
// type are skipped unless `ignoreAnt`. Every message goes through `report`; `tally`, when given,
// counts what became of each file. When Cancel ends the batch, each file and item not sent gets
// "!!! NOT submitted (cancelled): " + name; the items stay queued. A file of controls.sentFiles
// that the user does not want sent again gets "!!! Not sent again: " + file + " (sent to OPUS at
// hh:mm)" and counts as not sent again; an item of which nothing was sent because of that has
// no delay after it. An item with a wildcard is replaced by its matches ("!!! No file matches "
// + pattern when there is none: refused). The reply of a file out of an archive, when saved, goes
// beside the archive: its folder + the file's name with ".html" for its extension.
BatchEnd RunBatch(QString &fileList, const QString &tempFolder, bool ignoreAnt,
                   const BatchControls &controls, const Reporter &report, BatchTally *tally = nullptr);

// The batch's closing line: "3 submitted, 1 refused, 1 failed"; in test mode "3 would be submitted
// (test mode; nothing was sent), 1 refused, 1 failed" ("2 submitted, 1 would be submitted (test
// mode), ..." when test mode was switched on during the batch); ", 1 cancelled" follows when
// Cancel stopped or skipped files, ", 1 sent whole but not answered" when the service's answer
// did not come, ", 2 not sent again" when the user declined to send files again, and ", 1 reply
// not saved" (", 2 replies not saved") when reply files could not be written.
QString BatchSummaryText(const BatchTally &tally);

// The exit code of an automatic run that ended with `end` and `tally`: 0 when every queued file
// was submitted and answered (in test mode: would be), 2 when the queue held nothing at all, 1
// otherwise (a file missing, refused, failed, cancelled or not answered, a reply file not
// written, or the batch cancelled). Files the user chose not to send again are no failure.
// `missingArguments` counts file arguments of the command line that were not found.
int BatchExitCode(BatchEnd end, const BatchTally &tally, int missingArguments);

// What the file name box shows for the queue `queue`: its one file, or the first and how many
// follow, "a.18o (+2 more)"; empty when it holds no file (only empty items). `files`, when given,
// gets the queue's non-empty items. A queue stands only while the box shows this text.
QString QueueShownText(const QString &queue, QStringList *files = nullptr);

// The station list of an item: `text` trimmed and upper-cased, a single blank when empty.
QString StationListOf(const QString &text);

// Whether the Intra File Delay text means what the batch reads from it (the batch takes the
// leading number in the user's format, 0 when there is none): empty, or digits with at most one
// decimal separator of the user's number format ("2,5" under a comma format), blanks around it
// allowed. A text with "."
// passes where it reads the same in both forms ("0.0", the designed value, is zero everywhere;
// "2.5" under a comma format would be read as 2 and fails). Signs, blanks, group separators,
// exponents, letters and blanks inside fail.
bool PlainDelayText(const QString &text);
// The log line for a delay text that is not plain: "!!! Intra File Delay 'abc' is not a number of
// seconds: the batch waits 0.0 s between files." (the wait as the batch reads it, one decimal in
// the user's format); empty for a plain text.
QString DelayTextWarning(const QString &text);

// Waits `delaySeconds` (nothing when 0 or less) while not cancelled, showing
// " Intra File Delay " + elapsed + "/" + delay (one decimal each) in the status line every
// tenth of a second, then clears the status line. Answers whether it waited to the end. The
// event loop runs meanwhile (WaitOnEventLoop): the window answers, and the process sleeps.
bool IntraFileDelay(double delaySeconds, const std::function<bool()> &userAbort, const Reporter &report);

// The closing countdown after an automatic run: shows " Waiting before closing " + elapsed seconds
// (one decimal) every tenth of a second until `seconds` have passed or Cancel is pressed, waiting
// on the event loop as IntraFileDelay does. Answers true when the window is to close (Cancel was
// not pressed).
bool ClosingCountdown(double seconds, const std::function<bool()> &userAbort, const Reporter &report);
