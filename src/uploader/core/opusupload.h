#pragma once
// The OPUS upload request: one synchronous HTTPS POST of the 24-part form with libcurl, the
// observation file streamed from the file its header was read from, the reply logged or saved as
// an HTML file.
#include "observationfile.h"
#include "reporter.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

// The values of one submission, as the window holds them.
struct UploadForm {
    QString fileName;  // full path of the observation file
    QString eMail;
    bool extended = false;
    QString projectID;
    QString antenna;   // as read from the header, blanks kept
    QString height;    // as read from the header
    QString incCORS;   // comma-separated; the driver passes " " for an empty list
    QString excCORS;
    bool opusStatic = false;
};

struct UploadOptions {
    bool testMode = false;    // log the test line only, send nothing
    bool saveLogFile = false; // save the reply as the .html log file instead of logging it
    // Where the .html log file goes; empty: HtmlLogFileName of the observation file. A file taken
    // out of an archive into the run's scratch folder has its reply saved beside the archive.
    QString logFileName;
};

// How far the request body has gone out.
struct UploadProgress {
    QString fileName;   // the observation file
    qint64 sent = 0;    // bytes of the request body sent so far
    qint64 total = 0;   // bytes of the whole request body (0 when not known)
    double seconds = 0; // since the transfer started
    double bytesPerSecond = -1; // over the last few seconds (TransferRateMeter); negative: not known yet
    double secondsLeft = -1;    // until the whole body is out at that rate; negative: not known yet
};

// Rate and time left of a transfer, measured over a sliding window of its latest readings, so
// the burst that fills the network buffers at the start (or a slow start) does not linger in the
// figures. Pure: every reading comes with the time it was taken on the caller's clock, so tests
// feed it made-up readings.
class TransferRateMeter {
public:
    // `windowSeconds`: how far back readings count (5 s unless said otherwise).
    explicit TransferRateMeter(double windowSeconds = 5.0);
    // One reading: `bytes` gone out by `seconds`. Readings come in time order; bytes that go back
    // (the body is sent again after a redirect) start the measurement afresh.
    void add(double seconds, qint64 bytes);
    // Bytes per second between the oldest and the newest reading of the window; negative until
    // the readings span the whole window.
    double bytesPerSecond() const;
    // Seconds until `total` bytes are out at that rate; negative while the rate is not known or
    // nothing moves, and 0 once `total` is reached.
    double secondsLeft(qint64 total) const;

private:
    struct Reading {
        double seconds;
        qint64 bytes;
    };
    double m_window;
    QList<Reading> m_readings; // oldest first, none older than the window before the newest
};

// Cancel and liveliness during a transfer.
struct UploadHooks {
    // Cancel, asked at least every 100 ms: while the body goes out, the transfer stops and the
    // file is not submitted; once the body is out whole, the wait for the service's answer stops
    // (the service may still process the file); while the results page of a file the service took
    // is fetched, the fetch stops (the file stays submitted).
    std::function<bool()> userAbort;
    // The window is closing: stops the transfer the same way.
    std::function<bool()> closing;
    std::function<void()> idle; // called at least every 100 ms during a transfer (keep the window alive)
    // While the body goes out: at most every 200 ms, and once more when all of it has gone.
    std::function<void(const UploadProgress &)> progress;
};

// How an upload ended, as far as its transfer tells; NotSubmittedReason adds what the reply page
// and the file say (a page that says the upload failed, a file that changed while it went out).
enum class UploadOutcome {
    NotSent,    // nothing went out: test mode, the file was gone before it could be sent, or libcurl
                // could not start (postError says so)
    Replied,    // the transfer ended without a failure of its own: the server answered (any HTTP
                // status; the page may say the upload failed), or the file ended early while it
                // went out (fileChange says so)
    Taken,      // the service answered the whole form with 302 or 303 (acceptedStatus): it took
                // the file, whatever became of its results page
    PostFailed, // the transfer failed (postError says why; a stop of ours does not count)
    Cancelled,  // stopped by Cancel or by closing before the form had gone out whole
    // Stopped by Cancel or by closing after the form had gone out whole, before the service
    // answered: the service may still process the file.
    CancelledAnswering,
    // The form went out whole, but the service's answer did not come in full (slower than the
    // floor, cut off by the reply time, the connection lost): the service may still process the
    // file. noAnswer says why.
    NoAnswer,
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::NotSent;
    QString postError;         // why the transfer failed (PostFailed) or could not start
    // Why the service's answer did not come, for NoAnswer ("OPUS's answer did not come within
    // 60 s"); empty otherwise.
    QString noAnswer;
    long httpStatus = 0;       // the final reply's HTTP status (0 when no reply came)
    // For Taken: the service's 302 or 303, and resultsUrl (absolute) is its results page, fetched
    // with GET (empty when the answer gave no address that could be read; resultsError then says
    // so). 0 otherwise.
    long acceptedStatus = 0;
    // The results page's address, or the address of the final reply when the POST was not
    // redirected to one.
    QString resultsUrl;
    QString queuePosition;     // the queue position in that address; empty when it has none
    QString resultsError;      // why the results page of an accepted file could not be read
    QString opusFailure;       // the page's own words when it says the upload failed
    // Why what was sent is not the file as it is now ("the file changed while it was being
    // sent", "the file was deleted while it was being sent"), or why nothing was ("the file was
    // deleted before it could be sent"); empty when it is the same.
    QString fileChange;
    qint64 bytesSent = 0;      // of the observation file: its size when the upload began
    QByteArray reply;          // the reply body as received (partial or empty on failure), at
                               // most kReplyKeptBytes of it
    qint64 replyBytes = 0;     // the reply body's length as it arrived (kept or not)
    QString logFileName;       // the .html log file name
    bool logFileSaved = false; // written: enable View Result with logFileName as its hint
    QString logFileError;      // why the .html log file could not be written (system's words)
};

// How much of a reply is kept in memory (8 MiB); the rest is read and dropped.
constexpr qint64 kReplyKeptBytes = 8 * 1024 * 1024;

// How much of the service's replies one upload reads at most, over all its requests (the POST, a
// redirect, the results page): a server that trickles, however fast, or never ends is cut off.
struct ReplyLimits {
    qint64 seconds = 10 * 60;        // time spent waiting for and reading replies; the time a
                                     // form takes to go out does not count
    qint64 bytes = 64 * 1024 * 1024; // reply bytes read
};
// The limits in force: 10 minutes and 64 MiB, each replaced by QUORVEL_REPLY_LIMIT_SECONDS or
// QUORVEL_REPLY_LIMIT_BYTES when that is set to a positive whole number.
ReplyLimits CurrentReplyLimits();

// Why the file of `r` did not reach the service, or an empty text when it did: the body went out
// in full and the service took it (a 302 or 303 to its results page, whatever became of that
// page) or answered HTTP 200 with a page that does not say the upload failed. The reasons:
// "cancelled", a file change, "cancelled while OPUS was answering", noAnswer, "OPUS: " + the
// page's words, the transfer's error, "the server answered HTTP " + status.
QString NotSubmittedReason(const UploadResult &r);
// A POST was attempted (not in test mode, nor for a file gone before it could be sent).
inline bool Sent(const UploadResult &r)
{
    return r.outcome != UploadOutcome::NotSent;
}
// True when the file went out whole and the service took it (NotSubmittedReason empty).
inline bool Answered(const UploadResult &r)
{
    return Sent(r) && NotSubmittedReason(r).isEmpty();
}
// Stopped by Cancel or by the window closing, before or after the form had gone out whole.
inline bool StoppedByUser(const UploadResult &r)
{
    return r.outcome == UploadOutcome::Cancelled || r.outcome == UploadOutcome::CancelledAnswering;
}
// The form went out whole and the service's answer did not come, the file unchanged meanwhile:
// the service may be processing it, and sending it again would make a second job.
inline bool Unanswered(const UploadResult &r)
{
    return r.outcome == UploadOutcome::NoAnswer && r.fileChange.isEmpty();
}
// The service has the file, or may have it: it took it, or the form had gone out whole when
// Cancel came or when the answer failed to come.
inline bool MayHaveFile(const UploadResult &r)
{
    return Answered(r) || r.outcome == UploadOutcome::CancelledAnswering || Unanswered(r);
}

// The status text while the service prepares its answer: "Waiting for OPUS's answer... 12 s".
QString WaitingText(qint64 seconds);
// The status text, each second, while a reply trickles in: ProgressText followed by the bytes
// received and the seconds waited, " downloaded 0.4% from server (12 bytes, 14 s)" or
// " downloading ... 1234 bytes. (1,234 bytes, 14 s)" (numbers in the user's format).
QString ReplyWaitText(qint64 contentLength, qint64 readCount, qint64 seconds);

// The status text of the body going out, e.g. "Uploading site2480.18o: 1.048.576 of 4.194.304
// bytes (25,0%), 2,1 MB/s, 0:02 left" (numbers in the user's format; the rate when
// p.bytesPerSecond is known, in KB/s under 1 MB/s, the time left, rounded up to the second, when p.secondsLeft is and
// some of the body is still to go). The percent is UploadPercentTenths.
QString UploadProgressText(const UploadProgress &p);
// Tenths of a percent of the body sent, 0 to 1000, cut off (not rounded, so 1000 means all of
// it); -1 when the total is not known. The one number the status text and the progress bar show.
int UploadPercentTenths(const UploadProgress &p);
// The progress bar's whole percent, 0 to 100: UploadPercentTenths cut off the same way, so the
// bar shows the whole part of the text's percent; 0 when the total is not known.
int UploadPercent(const UploadProgress &p);

// Raised when the observation file cannot be read to build the body; nothing is sent. what()
// names the file. The driver logs "Exception processing '" + file + "'".
class SubmitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole upload of one file with every log line and status text:
//   test mode: "*** TEST MODE ***  Filename: '" + file + "' would be submitted." and nothing else;
//   otherwise the POST (hooks.progress while the body goes out; then the status "Waiting for
//   OPUS's answer... N s" each second until the answer comes; " downloaded P% from server" /
//   " downloading ... N bytes." at each arrival of reply data, and ReplyWaitText each second
//   while the reply is slow; then, for a file the service took, " request completed.", or
//   "!!! Error encountered during POST: " + message when the transfer failed before the body
//   had gone out whole).
//   Submitted (NotSubmittedReason empty): "!! OPUS took " + file + " (HTTP 302), but its results
//   page could not be read: " + why, when it could not; the reply (" See HTML log file ..." /
//   "Cannot write ..." and the reply text, or "-- Returned from server: " CR LF text "..." CR LF
//   "--"), ">> OPUS accepted ..." (AcceptedLine) when the results page's address says what the
//   service took, then ">> Submission is complete: " + file and the status "Submission is
//   complete: " + file.
//   Cancelled while the service was answering: "!!! Cancelled while OPUS was answering: " + file +
//   " was sent whole and OPUS may still process it; watch for its e-mail" and the status
//   "Cancelled while OPUS was answering: " + file.
//   No answer after the body went out whole (noAnswer): "!!! No answer from OPUS: " + file +
//   " was sent whole; " + noAnswer + ": it may still process it, watch for its e-mail" and the
//   status "No answer from OPUS: " + file.
//   Not submitted otherwise: the reply text when a body arrived (the server's error page), then
//   "!!! NOT submitted: " + file + " (" + reason + ")" and the status "NOT submitted: " + file.
//   A reply longer than kReplyKeptBytes adds a line that the rest was not kept.
//   The HTML log file is written only for a submitted file whose reply has a body, whole or not
//   at all (an earlier reply stays as it was); when it cannot be, the log says
//   "Cannot write " + html + ": " + reason, then the reply text, and logFileError is set.
// The file part is the open `file` (the one whose header was checked), as many bytes as it had
// when the upload began; when it is not that file any more once the upload ends, the file is not
// submitted (fileChange tells why), and when its name is gone before the upload, nothing is sent.
// A 302 or 303 answer to the whole POST means the service took the file: the page it points to
// (a relative address read against the upload URL) is fetched with GET, the file never sent
// again. Such an answer without an address, or with one too long to read, still means the file
// was taken; its results page could not be read ("the answer gave no results address", "the
// answer's results address was too long"). A 301, 307 or 308 sends the POST again to the new
// place, once: a second move is not followed, and the file is not submitted ("the server moved
// the upload address more than once"), so the file goes out twice at most. The results page's
// fetch follows three redirects at most. A reply
// slower than 100 bytes/s for 60 s ends the transfer (QUORVEL_STALL_SECONDS, when set to a
// positive number, replaces the 60 s). Replies past CurrentReplyLimits() are cut off with
// "!!! The server's reply was cut off after " + limit + ", the longest a reply is read" (a time,
// "10 minutes") or ", the most of a reply that is read" (a size, "64 MiB"); the reason is then
// "the server's reply was cut off after " + limit: the file is not submitted, or, when the
// service had taken it (302 or 303), its results page could not be read.
// Throws SubmitError when the file cannot be read.
UploadResult SubmitUpload(const UploadForm &form, ObservationFile &file, const UploadOptions &options,
                          const Reporter &reporter, const UploadHooks &hooks);
// The same, opening form.fileName itself.
UploadResult SubmitUpload(const UploadForm &form, const UploadOptions &options, const Reporter &reporter,
                          const UploadHooks &hooks);

// The upload server's host: "www.ngs.noaa.gov", or the host of QUORVEL_UPLOAD_URL when that is set.
QString UploadHost();
// "https://www.ngs.noaa.gov/OPUS-cgi/OPUS/Upload/Opusup.prl", or QUORVEL_UPLOAD_URL when set and
// not empty.
QString UploadUrl();

struct FormPart {
    QString name;
    QString value;      // for the file part: the file's full path
    bool isFile = false;
};
// The 24 parts in the order they are sent.
QList<FormPart> FormParts(const UploadForm &form);
// selectList1: upper-cased include tokens, then "-" + each upper-cased exclude token, joined by
// AppendWithBlank ("abcd,efgh" and "ijkl" give "ABCD EFGH -IJKL").
QString CombinedStationList(const QString &incCORS, const QString &excCORS);
// The observation file's path with its extension replaced by ".html" (appended when it has none).
QString HtmlLogFileName(const QString &fileName);
// Media type of the file part by extension; "application/octet-stream" when not known.
QString ContentTypeForFile(const QString &fileName);
// Status text of a reply-data notification: " downloaded 50.0% from server" when the length is
// known (> 0), else " downloading ... 1234 bytes.".
QString ProgressText(qint64 contentLength, qint64 readCount);
// The log entry of a reply: "-- Returned from server: " CR LF, the first 1000 characters of the
// reply as text (ReplyPageText, its lines joined by CR LF), "..." CR LF "--".
QString ReplyLogText(const QByteArray &reply);

// The batch's file block: "-Submit----:-----------" and "   Process " + file (+ " (from " +
// archive + ")" for a file extracted from an archive) through log, then
// through debug the lines "     EMail '...'", "  Extended Y/N", "   Project '...'", "   Antenna '...'",
// "    Height '...'" and "    Static Y/N " + span (two decimals, grouped) + " minutes".
void LogFileBlock(const Reporter &reporter, const UploadForm &form, double spanMinutes,
                  const QString &archive = QString());
