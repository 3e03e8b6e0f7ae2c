#include "opusupload.h"

#include "fileutil.h"
#include "multiloop.h"
#include "numberutil.h"
#include "quantitywords.h"
#include "replypage.h"
#include "textutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <memory>

namespace {

const QString kDefaultHost = QStringLiteral("www.ngs.noaa.gov");
const QString kPath = QStringLiteral("/OPUS-cgi/OPUS/Upload/Opusup.prl");

struct EasyDeleter {
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct MimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// The file part as libcurl reads it: the open observation file, up to its size when the upload
// began, from wherever libcurl asks (it starts again after a redirect).
struct FileSource {
    ObservationFile *file = nullptr;
    qint64 size = 0;
    qint64 offset = 0;
    bool shrank = false; // the file ended before `size` while being sent
};

size_t ReadFilePart(char *buffer, size_t size, size_t count, void *user)
{
    auto *src = static_cast<FileSource *>(user);
    const qint64 want = std::min<qint64>(qint64(size * count), src->size - src->offset);
    if (want <= 0)
        return 0;
    const qint64 got = src->file->readAt(src->offset, buffer, want);
    if (got <= 0) {
        src->shrank = true;
        return CURL_READFUNC_ABORT;
    }
    src->offset += got;
    return size_t(got);
}

int SeekFilePart(void *user, curl_off_t offset, int origin)
{
    auto *src = static_cast<FileSource *>(user);
    if (origin != SEEK_SET || offset < 0 || offset > src->size)
        return CURL_SEEKFUNC_CANTSEEK;
    src->offset = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

// A positive whole number from the environment variable `name`, else `fallback`.
qint64 PositiveFromEnvironment(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 custom = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && custom > 0 ? custom : fallback;
}

// Seconds of a reply slower than 100 bytes/s before the transfer ends.
long StallSeconds()
{
    return long(PositiveFromEnvironment("QUORVEL_STALL_SECONDS", 60));
}

struct Transfer {
    // Where a stop of ours (Cancel, or the window closing) came.
    enum class Stop {
        None,
        Sending,   // the form was still going out: the service did not get it whole
        Answering, // the form had gone out whole; the service's answer had not come
        Results,   // the service had taken the form; its results page was being fetched
    };
    QByteArray reply;
    qint64 replyBytes = 0; // as it arrived, kept or not
    const Reporter *reporter = nullptr;
    const UploadHooks *hooks = nullptr;
    curl_off_t lastReadCount = 0;
    curl_off_t lastReadTotal = 0; // the reply's announced length (0: not known)
    bool posting = true;  // this request carries the form (else it fetches the results page)
    bool bodyOut = false; // the form has gone out whole in this request
    Stop stop = Stop::None;
    QString fileName;
    QElapsedTimer clock;
    qint64 lastProgressAt = -1; // ms on the clock of the last progress call
    curl_off_t lastSent = -1;
    TransferRateMeter rate;     // fed at every progress call, for rate and time left
    QElapsedTimer waitClock;    // since the form went out whole
    qint64 waitShown = -1;      // the whole seconds of the wait last shown
    // What of the replies is read at most, over all requests of the upload: a server that
    // trickles above every floor, or sends without end, is cut off there.
    ReplyLimits limits;
    qint64 allReplyBytes = 0; // reply bytes of all requests so far
    qint64 replyMs = 0;       // time spent on replies so far (not while a form goes out)
    qint64 lastTickAt = -1;   // ms on the clock when that time was last added up
    enum class Cut { None, Time, Bytes };
    Cut cut = Cut::None;
};

size_t WriteReply(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = qint64(size * count);
    if (t->allReplyBytes + n > t->limits.bytes) {
        // Read no further; the transfer ends with a write error, which the cut explains.
        t->cut = Transfer::Cut::Bytes;
        return 0;
    }
    t->allReplyBytes += n;
    // A page without end must not take all memory: what comes past the cap is read and dropped.
    const qint64 room = kReplyKeptBytes - t->reply.size();
    if (room > 0)
        t->reply.append(data, qsizetype(std::min(n, room)));
    t->replyBytes += n;
    return size * count;
}

// Adds the time since the last call to the time spent on replies, unless a form is still going
// out (a large file on a slow line takes as long as it takes); true when that time is used up.
bool ReplyTimeUp(Transfer &t)
{
    const qint64 now = t.clock.elapsed();
    const bool replying = !t.posting || t.bodyOut || t.replyBytes > 0;
    if (t.lastTickAt >= 0 && replying)
        t.replyMs += now - t.lastTickAt;
    t.lastTickAt = now;
    if (t.replyMs / 1000 >= t.limits.seconds) {
        t.cut = Transfer::Cut::Time;
        return true;
    }
    return false;
}

// The status text of a reply as it arrives: the percent (or the bytes) that came; once the
// answer has taken a second, also the bytes and the seconds waited, so that a reply that
// trickles does not stand at "downloaded 0.0%".
QString ReplyStatusText(const Transfer &t)
{
    const qint64 seconds = t.posting && t.bodyOut ? t.waitClock.elapsed() / 1000 : 0;
    if (seconds < 1)
        return ProgressText(qint64(t.lastReadTotal), qint64(t.lastReadCount));
    return ReplyWaitText(qint64(t.lastReadTotal), qint64(t.lastReadCount), seconds);
}

// Keeps the window alive, shows how long the service has been preparing its answer, and tells
// whether the transfer is to stop now (Cancel, or the window closing), noting where it stopped.
bool Tick(Transfer &t)
{
    if (t.hooks->idle)
        t.hooks->idle();
    if (t.cut != Transfer::Cut::None || ReplyTimeUp(t))
        return true;
    const bool closing = t.hooks->closing && t.hooks->closing();
    if (closing || (t.hooks->userAbort && t.hooks->userAbort())) {
        t.stop = !t.posting ? Transfer::Stop::Results
                 : t.bodyOut ? Transfer::Stop::Answering
                             : Transfer::Stop::Sending;
        return true;
    }
    if (t.posting && t.bodyOut) {
        // The last byte is out and OPUS works on its answer: the status line says so, not "100%",
        // and a reply that trickles in shows what came and how long it has taken, each second.
        const qint64 seconds = t.waitClock.elapsed() / 1000;
        if (seconds != t.waitShown) {
            t.waitShown = seconds;
            ReportStatus(*t.reporter, t.lastReadCount == 0 ? WaitingText(seconds) : ReplyStatusText(t));
        }
    }
    return false;
}

int TransferInfo(void *user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                 curl_off_t uploadNow)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->posting && downloadNow <= 0 && uploadNow != t->lastSent && t->hooks->progress) {
        // At most every 200 ms, and always the moment the last byte has gone.
        const qint64 now = t->clock.elapsed();
        const bool done = uploadTotal > 0 && uploadNow >= uploadTotal;
        if (t->lastProgressAt < 0 || now - t->lastProgressAt >= 200 || done) {
            t->lastProgressAt = now;
            t->lastSent = uploadNow;
            UploadProgress p{t->fileName, qint64(uploadNow), qint64(uploadTotal), now / 1000.0};
            t->rate.add(p.seconds, p.sent);
            p.bytesPerSecond = t->rate.bytesPerSecond();
            p.secondsLeft = t->rate.secondsLeft(p.total);
            t->hooks->progress(p);
        }
    }
    if (t->posting && !t->bodyOut && uploadTotal > 0 && uploadNow >= uploadTotal) {
        t->bodyOut = true;
        t->waitClock.start();
    }
    if (downloadNow > 0 && downloadNow != t->lastReadCount) {
        t->lastReadCount = downloadNow;
        t->lastReadTotal = downloadTotal;
        ReportStatus(*t->reporter, ReplyStatusText(*t));
    }
    return Tick(*t) ? 1 : 0;
}

// Runs the request set up on `h` to its end, keeping the window alive at least every 100 ms
// while the network is quiet (a server preparing its answer sends nothing for many seconds), and
// stopping as soon as Tick says so.
CURLcode Perform(CURL *h, Transfer &t)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, h);
    const MultiRun run = RunMulti(multi, 100, [&t] { return Tick(t); });
    const CURLcode result = run.end == MultiRunEnd::Stopped  ? CURLE_ABORTED_BY_CALLBACK
                            : run.end == MultiRunEnd::Failed ? CURLE_FAILED_INIT
                                                             : run.result;
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    return result;
}

QString CurlMessage(CURLcode code, const char *errorBuffer)
{
    // The buffer may quote the server (a certificate's names, a header).
    if (errorBuffer && *errorBuffer)
        return VisibleText(QString::fromLocal8Bit(errorBuffer));
    return QString::fromLocal8Bit(curl_easy_strerror(code));
}

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the whole request body of the transfer on `h` went out (for a request too short for a
// progress call to have seen its end).
bool BodyWentOut(CURL *h)
{
    curl_off_t sent = 0;
    curl_off_t total = -1;
    if (curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK
        || curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total) != CURLE_OK)
        return false;
    return total > 0 && sent >= total;
}

// Whether `code` is libcurl refusing a reply header longer than it reads (it calls that "Out of
// memory", or a receive error, or, in later versions, "too large"): no memory ran out.
bool HeaderTooLarge(CURLcode code, const char *errorBuffer)
{
#if LIBCURL_VERSION_NUM >= 0x080600
    if (code == CURLE_TOO_LARGE)
        return true;
#endif
    if (code == CURLE_OUT_OF_MEMORY)
        return true;
    return code == CURLE_RECV_ERROR && errorBuffer
           && QByteArray(errorBuffer).toLower().contains("header");
}

// Runs the POST with the file part read from `source`, and what follows it: a 302 or 303 answer
// to the whole form means the service took it, and the page it points to is fetched with GET (an
// answer without an address, or with one too long to read, leaves the file taken and the page
// unread); a 301, 307 or 308 means the endpoint moved, and the form goes there again, file and
// all, once: a second move is not followed, so the file goes out twice at most. Three redirects
// at most while fetching the results page. Fills result.reply and the outcome fields, logs the
// client's messages. True when the last request ran to its end without an error of the transfer
// (whatever the HTTP status).
bool Post(const UploadForm &form, FileSource &source, const Reporter &reporter, const UploadHooks &hooks,
          UploadResult &result)
{
    CurlGlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        // Nothing went out: the outcome stays NotSent.
        result.postError = QStringLiteral("libcurl could not start a transfer");
        ReportLog(reporter, QStringLiteral("!!! Error encountered during POST: ") + result.postError);
        return false;
    }
    CURL *h = easy.get();
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));

    const QList<FormPart> parts = FormParts(form);
    for (const FormPart &p : parts) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.name.toUtf8().constData());
        if (p.isFile) {
            // Streamed from the open file while sending: memory stays flat whatever its size.
            curl_mime_data_cb(part, curl_off_t(source.size), &ReadFilePart, &SeekFilePart, nullptr, &source);
            curl_mime_filename(part, QFileInfo(p.value).fileName().toUtf8().constData());
            curl_mime_type(part, ContentTypeForFile(p.value).toUtf8().constData());
        } else {
            const QByteArray value = p.value.toUtf8();
            curl_mime_data(part, value.constData(), size_t(value.size()));
        }
    }

    Transfer t;
    t.reporter = &reporter;
    t.hooks = &hooks;
    t.fileName = form.fileName;
    t.limits = CurrentReplyLimits();
    t.clock.start();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // No "Expect: 100-continue" round trip before the body.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Expect:"));

    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // A trickle (under 100 bytes/s for a whole minute) is a server that will not answer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, StallSeconds());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // Redirects are followed below, where what each one means is known.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray agent = QByteArray("libcurl/") + QByteArray(curl_version_info(CURLVERSION_NOW)->version);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    // The user's own list of hosts reached without the proxy wins; without one, loopback is.
    if (!qEnvironmentVariableIsSet("no_proxy") && !qEnvironmentVariableIsSet("NO_PROXY"))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    // Redirects of the results page's fetch; the form itself follows one move at most.
    constexpr int kMaxRedirects = 3;
    QByteArray url = UploadUrl().toUtf8();
    int redirects = 0;
    bool tooMany = false;
    bool moved = false;      // the form has been sent again to a moved endpoint
    bool movedAgain = false; // and the endpoint moved once more: the form is not sent a third time
    QString unreadable;      // why a file the service took has no results page to fetch
    CURLcode code = CURLE_OK;
    for (;;) {
        // A redirect's own page is not the answer.
        t.reply.clear();
        t.replyBytes = 0;
        t.lastReadCount = 0;
        t.lastReadTotal = 0;
        t.bodyOut = false;
        t.waitShown = -1;
        errorBuffer[0] = '\0';
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        if (t.posting) {
            source.offset = 0;
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        code = Perform(h, t);
        long status = 0;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            result.httpStatus = status;
        if (t.posting && !t.bodyOut && !source.shrank)
            t.bodyOut = BodyWentOut(h);
        if (t.stop != Transfer::Stop::None || t.cut != Transfer::Cut::None)
            break;
        // The status line said 302 or 303 to the whole form: the service took the file, whatever
        // follows that line (the live service points to its results page this way).
        const bool taken = t.posting && t.bodyOut && (status == 302 || status == 303);
        if (taken) {
            result.outcome = UploadOutcome::Taken;
            result.acceptedStatus = status;
        }
        if (code != CURLE_OK) {
            if (taken)
                unreadable = HeaderTooLarge(code, errorBuffer)
                                 ? QStringLiteral("the answer's results address was too long")
                                 : CurlMessage(code, errorBuffer);
            break;
        }
        char *location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        const bool hasLocation = location && *location;
        if (taken) {
            if (!hasLocation) {
                unreadable = QStringLiteral("the answer gave no results address");
                break;
            }
            // Its results page is fetched; the file is never sent again.
            result.resultsUrl = QString::fromUtf8(location);
            t.posting = false;
            url = QByteArray(location);
            continue;
        }
        if (!IsRedirect(status) || !hasLocation)
            break;
        if (t.posting) {
            // A 302 or 303 before the form had gone out whole took nothing; a 301, 307 or 308
            // moved the endpoint: the form goes there once, never round a loop of moves.
            if (status == 302 || status == 303)
                break;
            if (moved) {
                movedAgain = true;
                break;
            }
            moved = true;
        } else {
            if (redirects == kMaxRedirects) {
                tooMany = true;
                break;
            }
            ++redirects;
        }
        url = QByteArray(location);
    }
    if (result.outcome != UploadOutcome::Taken) {
        char *effective = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            result.resultsUrl = QString::fromUtf8(effective);
    }

    // The form went out at least in part. Unless the service took it, a stop of ours before its
    // answer is the outcome, or else its end (what failed in it is sorted out below).
    if (result.outcome != UploadOutcome::Taken)
        result.outcome = t.stop == Transfer::Stop::Sending     ? UploadOutcome::Cancelled
                         : t.stop == Transfer::Stop::Answering ? UploadOutcome::CancelledAnswering
                                                               : UploadOutcome::Replied;
    QString failure;
    if (t.cut != Transfer::Cut::None) {
        // A stop of ours that is no Cancel: the reply is what failed, and the line says which limit.
        const QString limit =
            t.cut == Transfer::Cut::Time ? LongDurationWords(t.limits.seconds) : SizeWords(t.limits.bytes);
        failure = QStringLiteral("the server's reply was cut off after ") + limit;
        ReportLog(reporter, QStringLiteral("!!! The server's reply was cut off after ") + limit
                                + (t.cut == Transfer::Cut::Time
                                       ? QStringLiteral(", the longest a reply is read")
                                       : QStringLiteral(", the most of a reply that is read")));
    } else if (t.stop == Transfer::Stop::Results)
        failure = QStringLiteral("cancelled");
    else if (!unreadable.isEmpty())
        failure = unreadable;
    else if (movedAgain)
        failure = QStringLiteral("the server moved the upload address more than once");
    else if (tooMany)
        failure = QStringLiteral("Maximum (") + QString::number(kMaxRedirects) + QStringLiteral(") redirects followed");
    else if (code != CURLE_OK && t.stop == Transfer::Stop::None && !source.shrank)
        failure = CurlMessage(code, errorBuffer);
    // The whole form went out and then the answer did not come (too slow, cut off in time, the
    // connection lost) where no refusal had come either: the service may be processing the file,
    // and sending it again would make a second job.
    const bool unanswered = t.posting && t.bodyOut && t.stop == Transfer::Stop::None && !source.shrank
                            && result.httpStatus < 400
                            && (t.cut == Transfer::Cut::Time
                                || (t.cut == Transfer::Cut::None && code != CURLE_OK && code != CURLE_WRITE_ERROR));
    if (t.stop == Transfer::Stop::Sending || t.stop == Transfer::Stop::Answering || source.shrank) {
        // Stopped by us, or the file shrank under us: the outcome line says so in words.
    } else if (result.outcome == UploadOutcome::Taken) {
        if (failure.isEmpty() && result.httpStatus != 200)
            failure = result.httpStatus == 0 ? QStringLiteral("no reply from the server")
                                             : QStringLiteral("the server answered HTTP ")
                                                   + QString::number(result.httpStatus);
        // The service has the file whatever became of its results page.
        result.resultsError = failure;
    } else if (unanswered) {
        result.outcome = UploadOutcome::NoAnswer;
        if (t.cut == Transfer::Cut::Time)
            result.noAnswer =
                QStringLiteral("OPUS's answer did not come within ") + LongDurationWords(t.limits.seconds);
        else if (code == CURLE_OPERATION_TIMEDOUT)
            result.noAnswer =
                QStringLiteral("OPUS's answer did not come within ") + SecondsWords(StallSeconds());
        else
            result.noAnswer = QStringLiteral("OPUS's answer did not come (") + failure + QLatin1Char(')');
        ReportDebug(reporter, QStringLiteral(" The transfer ended: ") + failure);
    } else if (!failure.isEmpty()) {
        result.outcome = UploadOutcome::PostFailed;
        result.postError = failure;
        ReportLog(reporter, QStringLiteral("!!! Error encountered during POST: ") + result.postError);
    }
    result.reply = std::move(t.reply);
    result.replyBytes = t.replyBytes;
    if (!result.reply.isEmpty() && !StoppedByUser(result))
        result.opusFailure = ReplyPageFailure(result.reply);
    return failure.isEmpty() && t.stop == Transfer::Stop::None && !source.shrank;
}

// The line for a reply longer than what is kept; empty when all of it was kept.
QString ReplyNotKeptLine(const UploadResult &result)
{
    if (result.replyBytes <= result.reply.size())
        return QString();
    return QStringLiteral(" The server's reply was ") + IntToGrouped(result.replyBytes)
           + QStringLiteral(" bytes long: only its first ") + IntToGrouped(result.reply.size())
           + QStringLiteral(" were kept, the rest was not.");
}

} // namespace

ReplyLimits CurrentReplyLimits()
{
    ReplyLimits limits;
    limits.seconds = PositiveFromEnvironment("QUORVEL_REPLY_LIMIT_SECONDS", limits.seconds);
    limits.bytes = PositiveFromEnvironment("QUORVEL_REPLY_LIMIT_BYTES", limits.bytes);
    return limits;
}

QString UploadUrl()
{
    const QString custom = qEnvironmentVariable("QUORVEL_UPLOAD_URL");
    if (!custom.isEmpty())
        return custom;
    return QStringLiteral("https://") + kDefaultHost + kPath;
}

QString UploadHost()
{
    const QString custom = qEnvironmentVariable("QUORVEL_UPLOAD_URL");
    if (!custom.isEmpty())
        return QUrl(custom).host();
    return kDefaultHost;
}

QString CombinedStationList(const QString &incCORS, const QString &excCORS)
{
    QString list;
    QString token;
    const QString comma = QStringLiteral(",");
    QString inc = AsciiUpper(incCORS);
    while (!inc.isEmpty()) {
        NextToken(inc, comma, token);
        AppendWithBlank(list, token);
    }
    QString exc = AsciiUpper(excCORS);
    while (!exc.isEmpty()) {
        NextToken(exc, comma, token);
        AppendWithBlank(list, QStringLiteral("-") + token);
    }
    return list;
}

QList<FormPart> FormParts(const UploadForm &form)
{
    const auto text = [](const char *name, const QString &value) {
        return FormPart{QString::fromLatin1(name), value, false};
    };
    return {
        text("selectList1", CombinedStationList(form.incCORS, form.excCORS)),
        text("extend_code", form.extended ? QStringLiteral("2") : QStringLiteral("1")),
        text("xml_code", QStringLiteral("0")),
        text("set_profile", QStringLiteral("0")),
        text("delete_profile", QStringLiteral("0")),
        text("share", QStringLiteral("2")),
        text("submit_database", QStringLiteral("2")),
        text("opusOption", form.opusStatic ? QStringLiteral("2") : QStringLiteral("1")),
        text("geoid_model", QString()),
        text("seqnum", QStringLiteral("OP1485293020276")),
        text("theHost1", UploadHost()),
        FormPart{QStringLiteral("uploadfile"), form.fileName, true},
        text("ant_type", form.antenna),
        text("height", form.height),
        text("email_address", form.eMail),
        text("SolutionFormat", QStringLiteral("2")),
        text("selectList", form.incCORS),
        text("excludeList", form.excCORS),
        text("state_plane", QStringLiteral("0")),
        text("project_name", form.projectID),
        text("MyProfile", QStringLiteral("0")),
        text("sharedOption", QStringLiteral("2")),
        text("dump_app_trace", QStringLiteral("false")),
        text("db_debug", QStringLiteral("false")),
    };
}

QString HtmlLogFileName(const QString &fileName)
{
    QString folder, base, ext;
    SplitFileName(fileName, folder, base, ext);
    return fileName.left(fileName.size() - ext.size()) + QStringLiteral(".html");
}

QString ContentTypeForFile(const QString &fileName)
{
    struct Entry {
        const char *ext;
        const char *type;
    };
    static const Entry table[] = {
        {".txt", "text/plain"},        {".htm", "text/html"},          {".html", "text/html"},
        {".xml", "application/xml"},   {".zip", "application/zip"},    {".gz", "application/gzip"},
        {".z", "application/x-compress"}, {".tar", "application/x-tar"}, {".bz2", "application/x-bzip2"},
        {".7z", "application/x-7z-compressed"}, {".pdf", "application/pdf"}, {".json", "application/json"},
    };
    QString folder, base, ext;
    SplitFileName(fileName, folder, base, ext);
    const QString lower = ext.toLower();
    for (const Entry &e : table)
        if (lower == QLatin1String(e.ext))
            return QString::fromLatin1(e.type);
    return QStringLiteral("application/octet-stream");
}

QString ProgressText(qint64 contentLength, qint64 readCount)
{
    if (contentLength > 0)
        return QStringLiteral(" downloaded ")
               + FloatToFixed(static_cast<long double>(readCount) / contentLength * 100.0L, 1)
               + QStringLiteral("% from server");
    return QStringLiteral(" downloading ... ") + QString::number(readCount) + QStringLiteral(" bytes.");
}

QString ReplyLogText(const QByteArray &reply)
{
    QString text = ReplyPageText(reply).left(1000);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QStringLiteral("-- Returned from server: \r\n") + text + QStringLiteral("...\r\n--");
}

QString WaitingText(qint64 seconds)
{
    return QStringLiteral("Waiting for OPUS's answer... ") + SecondsWords(seconds);
}

QString ReplyWaitText(qint64 contentLength, qint64 readCount, qint64 seconds)
{
    return ProgressText(contentLength, readCount) + QStringLiteral(" (") + ArrivedWords(readCount, seconds)
           + QLatin1Char(')');
}

namespace {

[[noreturn]] void ThrowCannotRead(const QString &fileName, const QString &reason)
{
    throw SubmitError(
        QString(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + reason).toStdString());
}

} // namespace

UploadResult SubmitUpload(const UploadForm &form, const UploadOptions &options, const Reporter &reporter,
                          const UploadHooks &hooks)
{
    ObservationFile file(form.fileName);
    return SubmitUpload(form, file, options, reporter, hooks);
}

UploadResult SubmitUpload(const UploadForm &form, ObservationFile &file, const UploadOptions &options,
                          const Reporter &reporter, const UploadHooks &hooks)
{
    UploadResult result;
    if (options.testMode) {
        ReportLog(reporter, QStringLiteral("*** TEST MODE ***  Filename: '") + form.fileName
                                + QStringLiteral("' would be submitted."));
        return result;
    }
    result.logFileName = options.logFileName.isEmpty() ? HtmlLogFileName(form.fileName) : options.logFileName;
    if (!file.isOpen())
        ThrowCannotRead(form.fileName, file.errorString());
    // What goes out is the file as it is now, however it grew since its header was read.
    platform::FileStatus atStart;
    if (!file.stamp(atStart))
        ThrowCannotRead(form.fileName, QStringLiteral("its size cannot be told"));
    bool completed = false;
    if (file.nameGone()) {
        // Deleted since its header was read: whoever deleted it did not want it sent.
        result.fileChange = QStringLiteral("the file was deleted before it could be sent");
    } else {
        FileSource source;
        source.file = &file;
        source.size = atStart.size;
        result.bytesSent = atStart.size;
        completed = Post(form, source, reporter, hooks, result);
        if (Sent(result) && result.outcome != UploadOutcome::Cancelled)
            result.fileChange = file.changeSince(atStart);
        if (source.shrank && result.fileChange.isEmpty())
            result.fileChange = QStringLiteral("the file changed while it was being sent");
    }

    // What the service's results address says, read once: the log line and the queue position.
    const ResultsAddress address = ParseResultsAddress(result.resultsUrl);
    result.queuePosition = address.queue;
    if (result.outcome == UploadOutcome::CancelledAnswering && result.fileChange.isEmpty()) {
        // The whole file went out: telling the user it was not sent would have it sent twice.
        ReportLog(reporter, QStringLiteral("!!! Cancelled while OPUS was answering: ") + form.fileName
                                + QStringLiteral(" was sent whole and OPUS may still process it; watch for its e-mail"));
        ReportStatus(reporter, QStringLiteral("Cancelled while OPUS was answering: ") + form.fileName);
        return result;
    }
    const QString reason = NotSubmittedReason(result);
    // Said only of a request the service took: before a refusal it would read as a success.
    if (completed && reason.isEmpty())
        ReportLog(reporter, QStringLiteral(" request completed."));
    const QString notKept = ReplyNotKeptLine(result);
    if (!notKept.isEmpty())
        ReportLog(reporter, notKept);
    if (Unanswered(result)) {
        // Like a Cancel while OPUS answers: telling the user it was not sent would have it sent twice.
        ReportLog(reporter, QStringLiteral("!!! No answer from OPUS: ") + form.fileName + QStringLiteral(" was sent whole; ")
                                + result.noAnswer + QStringLiteral(": it may still process it, watch for its e-mail"));
        ReportStatus(reporter, QStringLiteral("No answer from OPUS: ") + form.fileName);
        return result;
    }
    if (!reason.isEmpty()) {
        // The server's own words, when it said any, help more than the status code.
        if (!result.reply.isEmpty())
            ReportLog(reporter, ReplyLogText(result.reply));
        ReportLog(reporter, QStringLiteral("!!! NOT submitted: ") + form.fileName + QStringLiteral(" (") + reason
                                + QLatin1Char(')'));
        ReportStatus(reporter, QStringLiteral("NOT submitted: ") + form.fileName);
        return result;
    }
    if (!result.resultsError.isEmpty())
        ReportLog(reporter, QStringLiteral("!! OPUS took ") + form.fileName + QStringLiteral(" (HTTP ")
                                + QString::number(result.acceptedStatus)
                                + QStringLiteral("), but its results page could not be read: ") + result.resultsError);

    if (options.saveLogFile) {
        if (result.reply.isEmpty()) {
            // Nothing to keep; an earlier reply file stays as it is.
            ReportLog(reporter, QStringLiteral(" The server's reply was empty: no HTML log file written."));
        } else {
            // A reply file is whole or absent; an earlier one stays until a new one is complete.
            result.logFileError = WriteFileWhole(result.logFileName, result.reply);
            if (result.logFileError.isEmpty()) {
                result.logFileSaved = true;
                ReportLog(reporter, QStringLiteral(" See HTML log file ") + result.logFileName
                                        + QStringLiteral(" for full returned message from server."));
            } else {
                // The reply must not be lost with its file: the log keeps its text.
                ReportLog(reporter, WriteFailureText(result.logFileName, result.logFileError));
                ReportLog(reporter, ReplyLogText(result.reply));
            }
        }
    } else if (!result.reply.isEmpty() || result.resultsError.isEmpty()) {
        ReportLog(reporter, ReplyLogText(result.reply));
    }
    const QString accepted = AcceptedLine(address, form.fileName);
    if (!accepted.isEmpty())
        ReportLog(reporter, accepted);
    ReportLog(reporter, QStringLiteral(">> Submission is complete: ") + form.fileName);
    ReportStatus(reporter, QStringLiteral("Submission is complete: ") + form.fileName);
    return result;
}

QString NotSubmittedReason(const UploadResult &r)
{
    if (!Sent(r))
        return r.fileChange.isEmpty() ? QStringLiteral("not sent") : r.fileChange;
    if (r.outcome == UploadOutcome::Cancelled)
        return QStringLiteral("cancelled");
    if (!r.fileChange.isEmpty())
        return r.fileChange;
    if (r.outcome == UploadOutcome::CancelledAnswering)
        return QStringLiteral("cancelled while OPUS was answering");
    if (r.outcome == UploadOutcome::NoAnswer)
        return r.noAnswer;
    if (r.httpStatus == 200 && !r.opusFailure.isEmpty())
        return QStringLiteral("OPUS: ") + r.opusFailure;
    if (r.outcome == UploadOutcome::Taken)
        return QString();
    if (r.outcome == UploadOutcome::PostFailed)
        return r.postError.isEmpty() ? QStringLiteral("transfer failed") : r.postError;
    if (r.httpStatus != 200)
        return r.httpStatus == 0 ? QStringLiteral("no reply from the server")
                                 : QStringLiteral("the server answered HTTP ") + QString::number(r.httpStatus);
    return QString();
}

TransferRateMeter::TransferRateMeter(double windowSeconds) : m_window(windowSeconds) {}

void TransferRateMeter::add(double seconds, qint64 bytes)
{
    if (!m_readings.isEmpty() && bytes < m_readings.last().bytes)
        m_readings.clear();
    m_readings.append(Reading{seconds, bytes});
    // Keep the newest reading that is a whole window old, so the window stays full once it was.
    while (m_readings.size() > 2 && seconds - m_readings.at(1).seconds >= m_window)
        m_readings.removeFirst();
}

double TransferRateMeter::bytesPerSecond() const
{
    if (m_readings.size() < 2)
        return -1;
    const Reading &oldest = m_readings.first();
    const Reading &newest = m_readings.last();
    const double span = newest.seconds - oldest.seconds;
    // A shorter span would still carry the start's burst (or its wait for the connection).
    if (span < m_window || span <= 0)
        return -1;
    return double(newest.bytes - oldest.bytes) / span;
}

double TransferRateMeter::secondsLeft(qint64 total) const
{
    if (m_readings.isEmpty() || total <= 0)
        return -1;
    const qint64 left = total - m_readings.last().bytes;
    if (left <= 0)
        return 0;
    const double rate = bytesPerSecond();
    if (!(rate > 0))
        return -1;
    return double(left) / rate;
}

int UploadPercentTenths(const UploadProgress &p)
{
    if (p.total <= 0)
        return -1;
    const qint64 sent = std::clamp<qint64>(p.sent, 0, p.total);
    // Integers throughout, cut off rather than rounded: 100.0% only once the last byte is out.
    return int(sent * 1000 / p.total);
}

int UploadPercent(const UploadProgress &p)
{
    // Cut off from the very tenths the text shows, so bar and text never disagree.
    const int tenths = UploadPercentTenths(p);
    return tenths < 0 ? 0 : tenths / 10;
}

QString UploadProgressText(const UploadProgress &p)
{
    QString folder, base, ext;
    SplitFileName(p.fileName, folder, base, ext);
    QString text = QStringLiteral("Uploading ") + base + ext + QStringLiteral(": ") + IntToGrouped(p.sent);
    const int tenths = UploadPercentTenths(p);
    if (tenths >= 0) {
        text += QStringLiteral(" of ") + IntToGrouped(p.total) + QStringLiteral(" bytes (")
                + QString::number(tenths / 10) + LocaleDecimalSeparator() + QString::number(tenths % 10)
                + QStringLiteral("%)");
    } else {
        text += QStringLiteral(" bytes");
    }
    if (p.bytesPerSecond >= 0) {
        // A slow line reads "0.0 MB/s" as if nothing moved: under 1 MB/s it is told in KB/s.
        if (p.bytesPerSecond < 999950)
            text += QStringLiteral(", ") + FloatToGrouped(p.bytesPerSecond / 1e3, 1) + QStringLiteral(" KB/s");
        else
            text += QStringLiteral(", ") + FloatToGrouped(p.bytesPerSecond / 1e6, 1) + QStringLiteral(" MB/s");
        if (p.secondsLeft >= 0 && p.total > 0 && p.sent < p.total) {
            // Rounded up: "0:00 left" while bytes are still to go would be a promise broken.
            const qint64 left = qint64(std::ceil(p.secondsLeft));
            text += QStringLiteral(", ") + QString::number(left / 60) + QLatin1Char(':')
                    + QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(" left");
        }
    }
    return text;
}

void LogFileBlock(const Reporter &reporter, const UploadForm &form, double spanMinutes, const QString &archive)
{
    const QString q = QStringLiteral("'");
    ReportLog(reporter, QStringLiteral("-Submit----:-----------"));
    ReportLog(reporter, QStringLiteral("   Process ") + form.fileName
                            + (archive.isEmpty() ? QString() : QStringLiteral(" (from ") + archive + QLatin1Char(')')));
    ReportDebug(reporter, QStringLiteral("     EMail '") + form.eMail + q);
    ReportDebug(reporter, QStringLiteral("  Extended ") + YesNo(form.extended));
    ReportDebug(reporter, QStringLiteral("   Project '") + form.projectID + q);
    ReportDebug(reporter, QStringLiteral("   Antenna '") + form.antenna + q);
    ReportDebug(reporter, QStringLiteral("    Height '") + form.height + q);
    ReportDebug(reporter, QStringLiteral("    Static ") + YesNo(form.opusStatic) + QStringLiteral(" ")
                              + FloatToGrouped(spanMinutes, 2) + QStringLiteral(" minutes"));
}
