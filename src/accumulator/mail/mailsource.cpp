#include "mailsource.h"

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

namespace {

MailImportResult Failed(const Reporter &r, const QString &line)
{
    ReportLog(r, QStringLiteral("!!!!! ") + line);
    MailImportResult result;
    result.Ok = false;
    return result;
}

MailImportResult ImportImap(const MailImportRequest &request, const Reporter &r)
{
    const ImapUrl url = ParseImapUrl(request.Source);
    const QString shown = ShownMailSource(request.Source);
    if (!url.Ok)
        return Failed(r, QStringLiteral("Mail source %1 is %2").arg(shown, url.Error));
    if (!url.Tls && !request.AllowInsecureImap)
        return Failed(r, QStringLiteral("Mail source %1 is not encrypted: use imaps://, or allow imap:// for "
                                        "this run with --insecure-imap")
                             .arg(shown));
    QString password = url.Password;
    const QString netrc = request.NetrcFile.isEmpty() ? DefaultNetrcFile() : request.NetrcFile;
    const QString account = url.User + QLatin1Char('@') + url.Host;
    if (password.isEmpty() && !NetrcHasPassword(netrc, url.Host, url.User)) {
        if (!request.AskPassword)
            return Failed(r, QStringLiteral("Mail from %1 not imported: no password for %2 in ~/.netrc, and no one "
                                            "here to type it")
                                 .arg(shown, account));
        password = request.AskPassword(account);
        if (password.isEmpty())
            return Failed(r, QStringLiteral("Mail from %1 not imported: no password given").arg(shown));
    }

    SolutionImporter importer(request.Folder, r);
    importer.IndexFolder();
    ImapFetchOptions options;
    options.Password = password;
    options.Since = request.Since;
    options.TimeoutSeconds = request.TimeoutSeconds;
    options.BatchSize = request.ImapBatchSize;
    options.take = [&](const QByteArray &message, quint32 uid) {
        return importer.Offer(message, QStringLiteral("message UID %1 of %2").arg(uid).arg(shown));
    };
    const ImapFetchResult fetched = FetchNewImapMessages(url, options, r);
    MailImportResult result;
    result.Imap = true;
    result.Mark = fetched.Mark;
    result.Tally = importer.Tally();
    if (fetched.UidValidityChanged)
        ReportLog(r, QStringLiteral("The UIDVALIDITY of %1 changed on the server: all its messages were read again")
                         .arg(shown));
    if (!fetched.Ok) {
        result.Ok = false;
        // A write failure has logged its own line already.
        if (importer.Failure().isEmpty())
            ReportLog(r, QStringLiteral("!!!!! Mail from %1 not imported in full: %2").arg(shown, fetched.Error));
    }
    // A failure before any message came has said all there is to say.
    if (fetched.Ok || fetched.Messages > 0)
        ReportLog(r, ImportedLine(shown, result.Tally));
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
        return Failed(r, QStringLiteral("Mail source %1 does not exist").arg(source));
    case MailSourceKind::NoMailbox:
        return Failed(r, QStringLiteral("Mail source %1 is a folder but no Maildir (it has no cur or new folder)")
                             .arg(source));
    case MailSourceKind::Mbox:
    case MailSourceKind::Maildir:
        break;
    }
    SolutionImporter importer(request.Folder, r);
    importer.IndexFolder();
    const bool ok = kind == MailSourceKind::Mbox ? ImportFromMbox(source, importer, r)
                                                 : ImportFromMaildir(source, importer, r);
    MailImportResult result;
    result.Ok = ok;
    result.Tally = importer.Tally();
    ReportLog(r, ImportedLine(source, result.Tally));
    return result;
}
