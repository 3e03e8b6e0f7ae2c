#include "opusupload.h"

#include "fileutil.h"
#include "numberutil.h"
#include "textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <memory>

namespace {

const QString kDefaultHost = QStringLiteral("www.ngs.noaa.gov");
const QString kPath = QStringLiteral("/OPUS-cgi/OPUS/Upload/Opusup.prl");

void GlobalInit()
{
    // libcurl's global setup is not thread-safe and must run once before the first handle.
    static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)once;
}

struct EasyDeleter {
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct MimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

struct Transfer {
    QByteArray reply;
    const Reporter *reporter = nullptr;
    const UploadHooks *hooks = nullptr;
    curl_off_t lastReadCount = 0;
    bool aborted = false;
};

size_t WriteReply(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    t->reply.append(data, qsizetype(size * count));
    return size * count;
}

int TransferInfo(void *user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->hooks->idle)
        t->hooks->idle();
    // libcurl calls this often, also while sending; only the arrival of more reply data counts as
    // a receive notification, where progress is shown and Cancel is honoured.
    if (downloadNow <= 0 || downloadNow == t->lastReadCount)
        return 0;
    t->lastReadCount = downloadNow;
    ReportStatus(*t->reporter, ProgressText(qint64(downloadTotal), qint64(downloadNow)));
    if (t->hooks->userAbort && t->hooks->userAbort()) {
        t->aborted = true;
        ReportLog(*t->reporter, QStringLiteral(">> User aborted download."));
        return 1;
    }
    return 0;
}

QString CurlMessage(CURLcode code, const char *errorBuffer)
{
    if (errorBuffer && *errorBuffer)
        return QString::fromLocal8Bit(errorBuffer);
    return QString::fromLocal8Bit(curl_easy_strerror(code));
}

// Runs the POST; fills result.reply and the outcome fields, logs the client's messages.
void Post(const UploadForm &form, const Reporter &reporter, const UploadHooks &hooks, UploadResult &result)
{
    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.postFailed = true;
        result.postError = QStringLiteral("libcurl could not start a transfer");
        ReportLog(reporter, QStringLiteral("!!! Error encountered during POST: ") + result.postError);
        return;
    }
    CURL *h = easy.get();
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));

    const QList<FormPart> parts = FormParts(form);
    for (const FormPart &p : parts) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.name.toUtf8().constData());
        if (p.isFile) {
            // Streamed from disk while sending: memory stays flat whatever the file's size.
            curl_mime_filedata(part, QFile::encodeName(p.value).constData());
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
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // No "Expect: 100-continue" round trip before the body.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    const QByteArray url = UploadUrl().toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // 60 s in which not a single byte moves ends the transfer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray agent = QByteArray("libcurl/") + QByteArray(curl_version_info(CURLVERSION_NOW)->version);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = curl_easy_perform(h);
    result.sent = true;
    result.userAborted = t.aborted;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        result.httpStatus = status;
    if (code == CURLE_OK || (code == CURLE_ABORTED_BY_CALLBACK && t.aborted)) {
        ReportLog(reporter, QStringLiteral(" request completed."));
    } else {
        result.postFailed = true;
        result.postError = CurlMessage(code, errorBuffer);
        ReportLog(reporter, QStringLiteral("!!! Error encountered during POST: ") + result.postError);
    }
    result.reply = std::move(t.reply);
}

} // namespace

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
    QString text = QString::fromUtf8(reply);
    StripTags(text);
    text = CollapseWhitespaceOutsideQuotes(text).left(1000);
    return QStringLiteral("-- Returned from server: \r\n") + text + QStringLiteral("...\r\n--");
}

UploadResult SubmitUpload(const UploadForm &form, const UploadOptions &options, const Reporter &reporter,
                          const UploadHooks &hooks)
{
    UploadResult result;
    if (options.testMode) {
        ReportLog(reporter, QStringLiteral("*** TEST MODE ***  Filename: '") + form.fileName
                                + QStringLiteral("' would be submitted."));
        return result;
    }
    result.logFileName = HtmlLogFileName(form.fileName);
    {
        QFile probe(form.fileName);
        if (!probe.open(QIODevice::ReadOnly))
            throw SubmitError(QString(QStringLiteral("Cannot read ") + form.fileName + QStringLiteral(": ")
                               + probe.errorString())
                                  .toStdString());
    }

    Post(form, reporter, hooks, result);

    if (options.saveLogFile) {
        QFile out(result.logFileName);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(result.reply) == result.reply.size()
            && out.flush()) {
            out.close();
            result.logFileSaved = true;
            ReportLog(reporter, QStringLiteral(" See HTML log file ") + result.logFileName
                                    + QStringLiteral(" for full returned message from server."));
        } else {
            ReportLog(reporter, QStringLiteral("Issue saving results to ") + result.logFileName);
        }
    } else {
        ReportLog(reporter, ReplyLogText(result.reply));
    }
    ReportLog(reporter, QStringLiteral(">> Submission is complete: ") + form.fileName);
    ReportStatus(reporter, QStringLiteral("Submission is complete: ") + form.fileName);
    return result;
}

void LogFileBlock(const Reporter &reporter, const UploadForm &form, double spanMinutes)
{
    const QString q = QStringLiteral("'");
    ReportLog(reporter, QStringLiteral("-Submit----:-----------"));
    ReportLog(reporter, QStringLiteral("   Process ") + form.fileName);
    ReportDebug(reporter, QStringLiteral("     EMail '") + form.eMail + q);
    ReportDebug(reporter, QStringLiteral("  Extended ") + YesNo(form.extended));
    ReportDebug(reporter, QStringLiteral("   Project '") + form.projectID + q);
    ReportDebug(reporter, QStringLiteral("   Antenna '") + form.antenna + q);
    ReportDebug(reporter, QStringLiteral("    Height '") + form.height + q);
    ReportDebug(reporter, QStringLiteral("    Static ") + YesNo(form.opusStatic) + QStringLiteral(" ")
                              + FloatToGrouped(spanMinutes, 2) + QStringLiteral(" minutes"));
}
