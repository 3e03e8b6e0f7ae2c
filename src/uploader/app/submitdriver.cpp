#include "submitdriver.h"

#include "eventwait.h"
#include "fileutil.h"
#include "filesearch.h"
#include "numberutil.h"
#include "opusupload.h"
#include "rinexheader.h"
#include "scratchfolder.h"
#include "textutil.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

bool Asked(const std::function<bool()> &f)
{
    return f ? f() : false;
}

QString Value(const std::function<QString()> &f)
{
    return f ? f() : QString();
}

} // namespace

QString QueueShownText(const QString &queue, QStringList *files)
{
    QStringList names;
    QString rest = queue, item;
    while (!rest.isEmpty()) {
        NextToken(rest, QStringLiteral(";"), item);
        if (!item.trimmed().isEmpty())
            names << item;
    }
    if (files)
        *files = names;
    if (names.size() < 2)
        return names.value(0);
    return names.first() + QStringLiteral(" (+") + QString::number(names.size() - 1) + QStringLiteral(" more)");
}

QString StationListOf(const QString &text)
{
    const QString list = AsciiUpper(text.trimmed());
    // The upload form wants something in each list; a blank stands for "none".
    return list.isEmpty() ? QStringLiteral(" ") : list;
}

namespace {

// Digits with at most one `dec`, at least one digit.
bool DigitsWithSeparator(const QString &text, QChar dec)
{
    int separators = 0, digits = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == dec)
            ++separators;
        else
            return false;
    }
    return digits > 0 && separators <= 1;
}

} // namespace

bool PlainDelayText(const QString &delay)
{
    // Blanks around it are read past.
    const QString text = delay.trimmed();
    if (text.isEmpty())
        return true;
    if (DigitsWithSeparator(text, LocaleDecimalSeparator()))
        return true;
    const NumberFormatSettings dot{QLatin1Char('.'), QLatin1Char(',')};
    return DigitsWithSeparator(text, QLatin1Char('.'))
           && ToFloatDefIn(text, -1, dot) == ToFloatDef(text, 0);
}

QString DelayTextWarning(const QString &text)
{
    if (PlainDelayText(text))
        return QString();
    // As the batch reads it; a negative number waits nothing.
    const long double wait = std::max<long double>(0, ToFloatDef(text, 0));
    return QStringLiteral("!!! Intra File Delay '") + text
           + QStringLiteral("' is not a number of seconds: the batch waits ") + FloatToGrouped(wait, 1)
           + QStringLiteral(" s between files.");
}

namespace {

// Waits until `seconds` have passed or `userAbort` answers true, showing text(elapsed seconds) in
// the status line each tenth of a second (the one decimal the texts show). Between two looks
// the event loop runs and the process sleeps: a click reaches Cancel at once, and a long delay
// costs no processor time. Answers whether it waited to the end.
bool WaitShowing(double seconds, const std::function<bool()> &userAbort, const Reporter &report,
                 const std::function<QString(double)> &text)
{
    constexpr int kSliceMs = 100;
    // A day is more than any delay anybody means; it keeps the milliseconds in range.
    const qint64 totalMs = qint64(std::min(seconds, 86400.0) * 1000.0);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 ms = clock.elapsed();
        if (ms >= totalMs || Asked(userAbort))
            break;
        ReportStatus(report, text(double(ms) / 1000.0));
        WaitOnEventLoop(int(std::min<qint64>(kSliceMs, totalMs - ms)));
    }
    return !Asked(userAbort);
}

} // namespace

bool IntraFileDelay(double delaySeconds, const std::function<bool()> &userAbort, const Reporter &report)
{
    if (!(delaySeconds > 0))
        return true;
    const QString total = FloatToGrouped(delaySeconds, 1);
    const bool whole = WaitShowing(delaySeconds, userAbort, report, [&](double elapsed) -> QString {
        return QStringLiteral(" Intra File Delay ") + FloatToGrouped(elapsed, 1) + QLatin1Char('/') + total;
    });
    ReportStatus(report, QString());
    return whole;
}

bool ClosingCountdown(double seconds, const std::function<bool()> &userAbort, const Reporter &report)
{
    return WaitShowing(seconds, userAbort, report, [](double elapsed) -> QString {
        return QStringLiteral(" Waiting before closing ") + FloatToGrouped(elapsed, 1);
    });
}

QString BatchSummaryText(const BatchTally &tally)
{
    // A test run must not read like a run that sent something.
    QString sent;
    if (tally.testMode && tally.wouldSubmit == tally.submitted)
        sent = QString::number(tally.wouldSubmit) + QStringLiteral(" would be submitted (test mode; nothing was sent)");
    else if (tally.wouldSubmit > 0)
        sent = QString::number(tally.submitted - tally.wouldSubmit) + QStringLiteral(" submitted, ")
               + QString::number(tally.wouldSubmit) + QStringLiteral(" would be submitted (test mode)");
    else
        sent = QString::number(tally.submitted) + QStringLiteral(" submitted");
    QString text = sent + QStringLiteral(", ") + QString::number(tally.refused) + QStringLiteral(" refused, ")
                   + QString::number(tally.failed) + QStringLiteral(" failed");
    if (tally.cancelled > 0)
        text += QStringLiteral(", ") + QString::number(tally.cancelled) + QStringLiteral(" cancelled");
    if (tally.unanswered > 0)
        text += QStringLiteral(", ") + QString::number(tally.unanswered) + QStringLiteral(" sent whole but not answered");
    if (tally.notSentAgain > 0)
        text += QStringLiteral(", ") + QString::number(tally.notSentAgain) + QStringLiteral(" not sent again");
    if (tally.repliesNotSaved > 0)
        text += QStringLiteral(", ") + QString::number(tally.repliesNotSaved)
                + (tally.repliesNotSaved == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"))
                + QStringLiteral(" not saved");
    return text;
}

int BatchExitCode(BatchEnd end, const BatchTally &tally, int missingArguments)
{
    const int files =
        tally.submitted + tally.refused + tally.failed + tally.cancelled + tally.unanswered + tally.notSentAgain;
    // An empty queue (no file, a wildcard that matched nothing, every named file missing).
    if (files == 0 && !tally.anyItem && end == BatchEnd::Finished)
        return 2;
    if (end == BatchEnd::Aborted || tally.refused > 0 || tally.failed > 0 || tally.cancelled > 0
        || tally.unanswered > 0 || missingArguments > 0
        || tally.repliesNotSaved > 0)
        return 1;
    return files > 0 ? 0 : 1;
}

SentFile SentFileIdentity(const QString &file)
{
    SentFile f;
    const QFileInfo info(file);
    f.path = info.absoluteFilePath();
    if (info.exists()) {
        f.size = info.size();
        f.modified = info.lastModified();
    }
    return f;
}

const SentFile *FindSentFile(const QList<SentFile> &sent, const SentFile &file)
{
    if (file.size < 0)
        return nullptr;
    for (const SentFile &s : sent)
        if (s.path == file.path && s.size == file.size && s.modified == file.modified)
            return &s;
    return nullptr;
}

void RememberSentFile(QList<SentFile> &sent, const SentFile &file)
{
    for (SentFile &s : sent) {
        if (s.path == file.path) {
            s = file;
            return;
        }
    }
    sent.append(file);
}

QString SendAgainQuestion(const SentFile &previous)
{
    QString text = QFileInfo(previous.path).fileName() + QStringLiteral(" was sent to OPUS at ")
                   + previous.sentAt.toString(QStringLiteral("HH:mm"));
    if (!previous.queuePosition.isEmpty())
        text += QStringLiteral(" (queue position ") + previous.queuePosition + QLatin1Char(')');
    return text + QStringLiteral(". Send it again?");
}

namespace {

// Cancel ended the batch: every file of the item that was not reached, and every item still
// queued, is named, so that nothing seems to have gone that did not. The queue itself stays.
void NameCancelled(const QString &restOfItem, const QString &queue, const Reporter &report, BatchTally &t)
{
    for (const QString &list : {restOfItem, queue}) {
        QString rest = list, name;
        while (!rest.isEmpty()) {
            NextToken(rest, QStringLiteral(";"), name);
            name = name.trimmed();
            if (name.isEmpty())
                continue;
            ReportLog(report, QStringLiteral("!!! NOT submitted (cancelled): ") + name);
            ++t.cancelled;
        }
    }
}

} // namespace

BatchEnd RunBatch(QString &fileList, const QString &tempFolder, bool ignoreAnt,
                   const BatchControls &controls, const Reporter &report, BatchTally *tally)
{
    BatchTally ignored;
    BatchTally &t = tally ? *tally : ignored;
    if (fileList.isEmpty())
        fileList = Value(controls.filename);
    if (Asked(controls.test))
        t.testMode = true;

    while (!fileList.isEmpty()) {
        if (Asked(controls.userAbort)) {
            NameCancelled(QString(), fileList, report, t);
            return BatchEnd::Aborted;
        }
        QString item;
        NextToken(fileList, QStringLiteral(";"), item);
        item = item.trimmed();
        const QString inc = StationListOf(Value(controls.inc));
        const QString exc = StationListOf(Value(controls.exc));

        if (!item.isEmpty())
            t.anyItem = true;
        if (HasWildcard(item)) {
            // Typed into the file name box or kept in the recent list: searched as the command
            // line searches it, the matches queued as items of their own.
            ReportDebug(report, QStringLiteral("START Wildcard File Search: ") + item);
            const QString found = FindMatchingFiles(item, controls.recurse, report);
            ReportDebug(report, QStringLiteral("END   Wildcard File Search"));
            if (QString(found).remove(QLatin1Char(';')).trimmed().isEmpty()) {
                ReportLog(report, QStringLiteral("!!! No file matches ") + item);
                ++t.refused;
            } else {
                fileList = fileList.isEmpty() ? found : found + QLatin1Char(';') + fileList;
            }
            continue;
        }
        // Empties the scratch folder and replaces an archive by those of its files that passed
        // the header check, the only ones extracted.
        ItemTrouble trouble;
        QString files = PrepareItemFiles(item, tempFolder, report, &trouble);
        // Files out of an archive are named with it, since their own path is the scratch folder.
        QString folder, base, ext;
        SplitFileName(item, folder, base, ext);
        const QString archive = ext.compare(QLatin1String(".zip"), Qt::CaseInsensitive) == 0 ? item : QString();
        t.failed += trouble.damaged;
        t.refused += trouble.refused + trouble.turnedAway + (trouble.scratchUnfit ? 1 : 0)
                     + (trouble.missing ? 1 : 0) + (trouble.empty ? 1 : 0);
        // The delay paces what goes to the service: after an item the user declined whole,
        // nothing went.
        int sentOfItem = 0, declinedOfItem = 0;

        while (!files.isEmpty()) {
            QString file;
            NextToken(files, QStringLiteral(";"), file);
            if (Asked(controls.userAbort)) {
                NameCancelled(file + QLatin1Char(';') + files, fileList, report, t);
                return BatchEnd::Aborted;
            }
            if (!SafeFileExists(file)) {
                ReportLog(report, QStringLiteral(" File '") + file +
                                      QStringLiteral("' does not exist! File skipped."));
                ++t.refused;
                continue;
            }
            // Opened once: the upload sends the very file whose header was checked.
            ObservationFile observation(file);
            const RinexHeaderInfo header = ReadRinexHeader(observation, report);
            if (!header.result) {
                ++t.refused;
                continue;
            }
            if (Asked(controls.userAbort)) {
                NameCancelled(file + QLatin1Char(';') + files, fileList, report, t);
                return BatchEnd::Aborted;
            }

            const double span = ObservationSpanMinutes(header.firstObs, header.lastObs);
            UploadForm form;
            form.fileName = file;
            form.eMail = Value(controls.email);
            form.extended = Asked(controls.extended);
            form.projectID = Value(controls.projectId);
            form.antenna = header.antennaType;
            form.height = header.antennaHeight;
            form.incCORS = inc;
            form.excCORS = exc;
            form.opusStatic = IsStaticSpan(span);
            LogFileBlock(report, form, span, archive);

            if (header.antennaType.trimmed().isEmpty() && !ignoreAnt) {
                ReportLog(report, QStringLiteral(" AntennaName is blank in ") + file +
                                      QStringLiteral("! File skipped."));
                ++t.refused;
                continue;
            }

            // Sent all the same: these are what OPUS would answer by mail hours later.
            for (const QString &warning : HeaderWarnings(header, file))
                ReportLog(report, warning);

            UploadOptions options;
            options.testMode = Asked(controls.test);
            options.saveLogFile = Asked(controls.saveLogFile);
            const SentFile identity = SentFileIdentity(file);
            if (!options.testMode && controls.sentFiles && controls.askSendAgain) {
                // The same file again by accident would be a second OPUS job and a second e-mail.
                if (const SentFile *before = FindSentFile(*controls.sentFiles, identity)) {
                    const QString at = before->sentAt.toString(QStringLiteral("HH:mm"));
                    if (!controls.askSendAgain(SendAgainQuestion(*before))) {
                        ReportLog(report, QStringLiteral("!!! Not sent again: ") + file
                                              + QStringLiteral(" (sent to OPUS at ") + at + QLatin1Char(')'));
                        ++t.notSentAgain;
                        ++declinedOfItem;
                        continue;
                    }
                }
            }
            // The scratch folder goes when the run ends: a reply kept there would be lost.
            if (!archive.isEmpty())
                options.logFileName = folder + HtmlLogFileName(QFileInfo(file).fileName());
            ++sentOfItem;
            UploadHooks hooks;
            hooks.userAbort = controls.userAbort;
            hooks.closing = controls.closing;
            hooks.idle = controls.idle;
            hooks.progress = controls.uploadProgress;
            try {
                const UploadResult result = SubmitUpload(form, observation, options, report, hooks);
                if (result.logFileSaved && controls.logFileSaved)
                    controls.logFileSaved(result.logFileName);
                if (controls.sentFiles && !options.testMode && MayHaveFile(result)) {
                    SentFile sent = identity;
                    sent.sentAt = QDateTime::currentDateTime();
                    sent.queuePosition = result.queuePosition;
                    RememberSentFile(*controls.sentFiles, sent);
                }
                if (options.testMode) {
                    t.testMode = true;
                    ++t.wouldSubmit;
                    ++t.submitted;
                } else if (Answered(result)) {
                    ++t.submitted;
                    if (!result.logFileError.isEmpty())
                        ++t.repliesNotSaved;
                } else if (StoppedByUser(result)) {
                    ++t.cancelled;
                } else if (Unanswered(result)) {
                    ++t.unanswered;
                } else {
                    ++t.failed;
                }
            } catch (...) {
                // The error's own text is not shown: the file name says enough to find it.
                ReportLog(report, QStringLiteral("Exception processing '") + file + QLatin1Char('\''));
                ++t.failed;
            }
        }

        if (!fileList.isEmpty() && !Asked(controls.userAbort) && !(declinedOfItem > 0 && sentOfItem == 0)) {
            const double delay = double(ToFloatDef(Value(controls.ifDelay), 0));
            IntraFileDelay(delay, controls.userAbort, report);
        }
    }
    // Cancel during the last file's upload: nothing is left to name, but the batch did not run
    // to its end.
    return Asked(controls.userAbort) ? BatchEnd::Aborted : BatchEnd::Finished;
}
