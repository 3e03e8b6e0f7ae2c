#include "mailsource.h"

#include "fileutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

MailSourceKind KindOfMailSource(const QString &source)
{
    if (source.trimmed().isEmpty())
        return MailSourceKind::None;
    if (IsImapSource(source))
        return MailSourceKind::Imap;
    const QFileInfo info(source);
    if (info.isDir())
        return IsMaildir(source) ? MailSourceKind::Maildir : MailSourceKind::NoMailbox;
    if (info.exists())
        return MailSourceKind::Mbox;
    return MailSourceKind::Missing;
}

QString SeenListRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("it is no regular file");
    if (info.size() > kMaxSeenListBytes)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxSeenListBytes / (1024 * 1024));
    return {};
}

namespace {

// The lines after `heading` of a list file we keep; empty when it is none of ours.
QSet<QString> ReadListFile(const QString &path, QByteArrayView heading)
{
    QSet<QString> seen;
    if (!SeenListRefusal(path).isEmpty())
        return seen;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return seen;
    // The size was looked at before the file was opened; it may have grown since.
    const QByteArray bytes = f.read(kMaxSeenListBytes + 1);
    if (bytes.size() > kMaxSeenListBytes)
        return seen;
    const QList<QByteArray> lines = bytes.split('\n');
    // A list without its heading is none of ours: the folder is read whole.
    if (lines.isEmpty() || lines.first() != heading)
        return seen;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            seen.insert(QString::fromUtf8(lines[i]));
    return seen;
}

QString WriteListFile(const QString &path, QByteArrayView heading, const QSet<QString> &entries)
{
    QStringList names(entries.begin(), entries.end());
    names.sort();
    QByteArray bytes = heading.toByteArray() + '\n';
    for (const QString &name : names)
        bytes += name.toUtf8() + '\n';
    return WriteFileWhole(path, bytes);
}

}  // namespace

QSet<QString> ReadSeenList(const QString &path)
{
    return ReadListFile(path, kSeenListHeading);
}

QString WriteSeenList(const QString &path, const QSet<QString> &seen)
{
    return WriteListFile(path, kSeenListHeading, seen);
}

QSet<QString> ReadImportedList(const QString &path)
{
    return ReadListFile(path, kImportedListHeading);
}

QString WriteImportedList(const QString &path, const QSet<QString> &keys)
{
    return WriteListFile(path, kImportedListHeading, keys);
}

QString ImportedListFile(const QString &iniName, const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QFileInfo(iniName).absolutePath() + QStringLiteral("/imported-") + QString::fromLatin1(hash)
           + QStringLiteral(".list");
}

namespace {

// Reads the list of solutions imported into the folder before into `importer`; true when the
// list is to be written back. Something else where the list should be is not ours to replace.
bool LoadImportedList(const MailImportRequest &request, const QString &shown, SolutionImporter &importer,
                      const Reporter &r)
{
    if (request.ImportedFile.isEmpty())
        return false;
    const QString refusal = SeenListRefusal(request.ImportedFile);
    if (!refusal.isEmpty()) {
        ReportLog(r, QStringLiteral("!!!! Mail source %1: the list of the solutions imported before, %2, is not "
                                    "read (%3); a solution deleted from the folder may be imported again")
                         .arg(shown, request.ImportedFile, refusal));
        return false;
    }
    importer.SetImportedBefore(ReadImportedList(request.ImportedFile));
    return true;
}

// Writes the list back when the import changed it; false, with a "!!!!! " line and the result's
// Failure set, when it cannot be written.
bool SaveImportedList(const MailImportRequest &request, const SolutionImporter &importer, MailImportResult &result,
                      const Reporter &r)
{
    if (!importer.ImportedChanged())
        return true;
    const QString failure = WriteImportedList(request.ImportedFile, importer.ImportedSolutions());
    if (failure.isEmpty())
        return true;
    result.Ok = false;
    if (result.Failure.isEmpty())
        result.Failure = WriteFailureText(request.ImportedFile, failure);
    ReportLog(r, QStringLiteral("!!!!! ") + WriteFailureText(request.ImportedFile, failure));
    return false;
}

}  // namespace

namespace {

// One "!!!!! " line, and the failure in a few words (`failure`; the line itself when empty).
MailImportResult Failed(const Reporter &r, const QString &line, const QString &failure = QString())
{
    ReportLog(r, QStringLiteral("!!!!! ") + line);
    MailImportResult result;
    result.Ok = false;
    result.Failure = failure.isEmpty() ? line : failure;
    return result;
}

MailImportResult ImportImap(const MailImportRequest &request, const Reporter &r)
{
    const ImapUrl url = ParseImapUrl(request.Source);
    const QString shown = ShownMailSource(request.Source);
    if (!url.Ok)
        return Failed(r, QStringLiteral("Mail source %1 is %2").arg(shown, url.Error), url.Error);
    if (!url.Tls && !request.AllowInsecureImap)
        return Failed(r,
                      QStringLiteral("Mail source %1 is not encrypted: use imaps://, or allow imap:// for "
                                     "this run with --insecure-imap")
                          .arg(shown),
                      QStringLiteral("imap:// is not encrypted: use imaps://"));
    // The password: from the URL, else from ~/.netrc (unless others may read it), else asked for
    // once the server wants it.
    QString password = url.Password;
    const QString netrc = request.NetrcFile.isEmpty() ? DefaultNetrcFile() : request.NetrcFile;
    const QString account = url.User + QLatin1Char('@') + url.Host;
    if (password.isEmpty()) {
        const QString netrcName = netrc == DefaultNetrcFile() ? QStringLiteral("~/.netrc") : netrc;
        const QString refusal = NetrcRefusal(netrc, netrcName);
        if (!refusal.isEmpty())
            ReportLog(r, QStringLiteral("!!!!! ") + refusal);
        else
            password = NetrcPassword(netrc, url.Host, url.User);
    }
    // Nobody can log in: no connection is made.
    if (password.isEmpty() && !request.AskPassword) {
        const QString why = QStringLiteral("no password for %1 in ~/.netrc, and no one here to type it").arg(account);
        return Failed(r, QStringLiteral("Mail from %1 not imported: %2").arg(shown, why), why);
    }

    // The folder is indexed when the first message arrives: nothing new, no listing.
    SolutionImporter importer(request.Folder, r);
    const bool keepImported = LoadImportedList(request, shown, importer, r);
    ImapFetchOptions options;
    options.Password = password;
    if (request.AskPassword)
        options.AskPassword = request.AskPassword;
    options.Cancel = request.Cancel;
    options.Since = request.Since;
    options.TimeoutSeconds = request.TimeoutSeconds;
    options.BatchSize = request.ImapBatchSize;
    options.take = [&](const QByteArray &message, quint32 uid) {
        switch (importer.Take(message, shown, QStringLiteral("UID %1").arg(uid))) {
        case OfferOutcome::Taken:
            return ImapTake::Taken;
        case OfferOutcome::Incomplete:
            return ImapTake::Later;
        case OfferOutcome::Failed:
            break;
        }
        return ImapTake::Stop;
    };
    const ImapFetchResult fetched = FetchNewImapMessages(url, options, r);
    MailImportResult result;
    result.Imap = true;
    result.Mark = fetched.Mark;
    result.Tally = importer.Tally();
    result.PasswordRefused = fetched.PasswordRefused;
    if (fetched.UidValidityChanged)
        ReportLog(r, QStringLiteral("The UIDVALIDITY of %1 changed on the server: all its messages were read again")
                         .arg(shown));
    if (!fetched.Ok) {
        result.Ok = false;
        result.Failure = fetched.Error;
        if (!importer.Failure().isEmpty()) {
            // A write failure has logged its own line already.
            result.Failure = importer.Failure();
        } else if (!fetched.Stopped) {
            // A stop is said by whoever stopped it.
            ReportLog(r, QStringLiteral("!!!!! Mail from %1 not imported%2: %3")
                             .arg(shown, fetched.Messages > 0 ? QStringLiteral(" in full") : QString(), fetched.Error));
        }
    }
    // The list goes on the disk after the solutions' files.
    if (keepImported && !SaveImportedList(request, importer, result, r))
        result.Mark = request.Since;
    // A failure before any message came has said all there is to say.
    if (fetched.Ok || fetched.Messages > 0)
        ReportLog(r, ImportedLine(shown, result.Tally));
    return result;
}

// The import from an mbox file or a Maildir folder.
MailImportResult ImportLocalMail(const QString &source, MailSourceKind kind, const MailImportRequest &request,
                                 const Reporter &r)
{
    SolutionImporter importer(request.Folder, r);
    importer.SetCancel(request.Cancel);
    const bool keepImported = LoadImportedList(request, source, importer, r);
    MailImportResult result;
    if (kind == MailSourceKind::Mbox) {
        MboxMark mark = ParseMboxMark(request.SourceMark);
        result.Ok = ImportFromMbox(source, importer, mark, r);
        // The list goes on the disk after the solutions' files, and before the mark moves past
        // them.
        if (!keepImported || SaveImportedList(request, importer, result, r))
            result.SourceMark = MboxMarkText(mark);
    } else {
        QSet<QString> seen;
        // Something else where the list should be (a FIFO, a device, a folder) is no list, and
        // not ours to replace: the folder is read as without one.
        const QString refusal = request.SeenFile.isEmpty() ? QString() : SeenListRefusal(request.SeenFile);
        bool keepList = !request.SeenFile.isEmpty() && refusal.isEmpty();
        const bool listThere = keepList && QFileInfo::exists(request.SeenFile);
        if (keepList)
            seen = ReadSeenList(request.SeenFile);
        else if (!refusal.isEmpty())
            // Every message is looked at; the folder's own solutions keep known ones out.
            ReportLog(r,
                      QStringLiteral("!!!! Mail source %1: the list of its messages read before, %2, is not "
                                     "read (%3); every message is looked at")
                          .arg(source, request.SeenFile, refusal));
        const QSet<QString> seenBefore = seen;
        result.Ok = ImportFromMaildir(source, importer, seen, r);
        if (keepImported && !SaveImportedList(request, importer, result, r))
            keepList = false;
        // The list goes on the disk after the messages' files: a list that names a message whose
        // file is not there cannot happen. A list that names the same messages stays as it is:
        // a run with nothing new does not write the list of a big mailbox again.
        if (keepList && (seen != seenBefore || (!listThere && !seen.isEmpty()))) {
            const QString failure = WriteSeenList(request.SeenFile, seen);
            if (!failure.isEmpty()) {
                // What was imported is on the disk, and the folder's solutions and the list of
                // the imported ones keep any of it from being imported twice: only the messages
                // are looked at again. The mark stays where it was.
                keepList = false;
                ReportLog(r, QStringLiteral("!!!! Mail source %1: the list of its messages read, %2, cannot be "
                                            "written (%3); the next run looks %4")
                                 .arg(source, request.SeenFile, failure,
                                      seenBefore.isEmpty() ? QStringLiteral("at every message again")
                                                           : QStringLiteral("again at every message not named in it")));
            }
        }
        if (keepList)
            result.SourceMark = QStringLiteral("maildir %1").arg(seen.size());
    }
    if (!result.Ok && result.Failure.isEmpty()) {
        if (importer.Stopped())
            result.Failure = ImportStoppedWords();
        else if (!importer.Failure().isEmpty())
            result.Failure = importer.Failure();
        else
            result.Failure = QStringLiteral("it could not be read in full");
    }
    result.Tally = importer.Tally();
    ReportLog(r, ImportedLine(source, result.Tally));
    return result;
}

}  // namespace

MailImportResult ImportMail(const MailImportRequest &request, const Reporter &r)
{
    const QString source = request.Source.trimmed();
    const MailSourceKind kind = KindOfMailSource(source);
    switch (kind) {
    case MailSourceKind::None:
        return {};
    case MailSourceKind::Imap:
        return ImportImap(request, r);
    case MailSourceKind::Missing:
        return Failed(r, QStringLiteral("Mail source %1 does not exist").arg(ShownMailSource(source)),
                      QStringLiteral("it does not exist"));
    case MailSourceKind::NoMailbox:
        return Failed(r, QStringLiteral("Mail source %1 is a folder but no Maildir (it has no cur or new folder)")
                             .arg(ShownMailSource(source)),
                      QStringLiteral("it is a folder but no Maildir"));
    case MailSourceKind::Mbox:
    case MailSourceKind::Maildir:
        break;
    }
    try {
        return ImportLocalMail(source, kind, request, r);
    } catch (const std::exception &e) {
        // Out of memory, say: the line still names the source.
        const QString why = QString::fromUtf8(e.what());
        return Failed(r, QStringLiteral("Mail from %1 not imported: %2").arg(ShownMailSource(source), why),
                      why);
    }
}
