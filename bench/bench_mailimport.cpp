// The mail import, for bench/run-mailimport:
//
//   bench_mailimport make-mbox <file> <count> [<KB>]   writes an mbox of <count> OPUS e-mails
//                                               of about 10 KB each (plain, quoted-printable,
//                                               base64, HTML only and forwarded in turn, each with
//                                               an attached PDF as mail programs add them; the
//                                               PDF of <KB> kilobytes when given)
//   bench_mailimport append-mbox <file> <first> <count>   appends e-mails <first>... to it
//   bench_mailimport make-maildir <folder> <count> [<first>]   the same e-mails as the files
//                                               of a Maildir's "cur" folder
//   bench_mailimport long-line <file> <MiB>     an mbox of one message whose body is one line
//                                               of <MiB> MiB without a line end
//   bench_mailimport collide <file> <count>     an mbox of <count> solutions of one mark and
//                                               start whose jobs share their first 40 characters
//                                               (so every one needs a numbered file name)
//   bench_mailimport import <source> <folder> [<mark file>]   imports from the source into the
//                                               folder, prints the import's line and its wall
//                                               time; with a mark file, goes on from the mark
//                                               kept there (and a Maildir's list beside it) and
//                                               keeps the new one, as a run does
//   bench_mailimport imap <count>               starts a loopback Dovecot, delivers <count> such
//                                               e-mails and times their import over IMAP
//
// Peak RSS of each is taken by the script around it.
#include "../tests/accumulator/mailmessages.h"
#include "../tests/support/dovecotserver.h"
#include "fileutil.h"
#include "mailsource.h"
#include "numberformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace mailtest;

namespace {

QByteArray Base()
{
    return ReadWhole(QStringLiteral(TEST_DATA_DIR "/accumulator/reports/current_crlf.txt"));
}

// Message n: the report in one of the five forms inside a multipart/mixed with a 6 KB attachment.
QByteArray BenchMessage(const QByteArray &base, int n, int attachmentBytes = 4500)
{
    static const QList<Body> forms{Body::Plain, Body::QuotedPrintable, Body::Base64, Body::HtmlOnly, Body::Forwarded};
    const QByteArray inner = OpusMessage(SessionReport(base, n), forms[n % forms.size()], n);
    const qsizetype split = inner.indexOf("\r\n\r\n");
    // The inner message's own headers stay; its body becomes the first part.
    QByteArray headers = inner.left(split + 2);
    QByteArray partHeaders;
    for (const QByteArray &h : {QByteArray("Content-Type:"), QByteArray("Content-Transfer-Encoding:")}) {
        const qsizetype at = headers.indexOf(h);
        if (at < 0)
            continue;
        qsizetype end = headers.indexOf("\r\n", at);
        while (end + 2 < headers.size() && (headers[end + 2] == ' ' || headers[end + 2] == '\t'))
            end = headers.indexOf("\r\n", end + 2);
        partHeaders += headers.mid(at, end + 2 - at);
        headers.remove(at, end + 2 - at);
    }
    QByteArray blob(attachmentBytes, '\0');
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 7919 + n * 31) & 0xff);
    QByteArray b64 = blob.toBase64(), wrapped;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + "\r\n";
    return headers + "Content-Type: multipart/mixed; boundary=\"b-" + QByteArray::number(n) + "\"\r\n\r\n--b-"
           + QByteArray::number(n) + "\r\n" + partHeaders + "\r\n" + inner.mid(split + 4) + "\r\n--b-" + QByteArray::number(n)
           + "\r\nContent-Type: application/pdf; name=\"sketch.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrapped
           + "--b-" + QByteArray::number(n) + "--\r\n";
}

bool WriteMessages(const QString &file, QIODevice::OpenMode mode, int first, int count, int attachmentBytes = 4500)
{
    const QByteArray base = Base();
    QFile f(file);
    if (!f.open(mode))
        return false;
    for (int n = first; n < first + count; ++n)
        f.write(Mbox({BenchMessage(base, n, attachmentBytes)}));
    return f.error() == QFileDevice::NoError;
}

int MakeMaildir(const QString &folder, int count, int first)
{
    const QByteArray base = Base();
    for (const char *sub : {"cur", "new", "tmp"})
        if (!QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub)))
            return 1;
    for (int n = first; n < first + count; ++n) {
        const QString name = QStringLiteral("%1/cur/%2.M%3P1.bench:2,S").arg(folder).arg(1700000000 + n).arg(n);
        if (!WriteFileWhole(name, BenchMessage(base, n)).isEmpty())
            return 1;
    }
    return 0;
}

int LongLine(const QString &file, qint64 mib)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    f.write("From a@example.net Mon Jun  3 07:00:00 2024\nSubject: one line\n\n");
    const QByteArray piece(1024 * 1024, 'q');
    for (qint64 i = 0; i < mib; ++i)
        f.write(piece);
    return f.error() == QFileDevice::NoError ? 0 : 1;
}

int Collide(const QString &file, int count)
{
    QByteArray base = Base();
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (int n = 1; n <= count; ++n) {
        // One start, one mark; jobs of 48 characters alike in their first 40.
        QByteArray report = SessionReport(base, 1);
        report.replace(SessionJob(1), QByteArray("OP" + QByteArray(38, '7') + QByteArray::number(n).rightJustified(8, '0')));
        f.write(Mbox({OpusMessage(report, Body::Plain, 1)}));
    }
    return f.error() == QFileDevice::NoError ? 0 : 1;
}

int Import(const QString &source, const QString &folder, const QString &markFile)
{
    Reporter r;
    r.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    MailImportRequest request;
    request.Source = source;
    request.Folder = AddBackslash(folder);
    if (!markFile.isEmpty()) {
        QFile f(markFile);
        if (f.open(QIODevice::ReadOnly))
            request.SourceMark = QString::fromUtf8(f.readAll()).trimmed();
        request.SeenFile = markFile + QStringLiteral(".seen");
    }
    QElapsedTimer t;
    t.start();
    const MailImportResult result = ImportMail(request, r);
    std::printf("import %.3f s\n", t.nsecsElapsed() / 1e9);
    if (!markFile.isEmpty() && !result.SourceMark.isEmpty() && !WriteFileWhole(markFile, result.SourceMark.toUtf8()).isEmpty())
        return 1;
    return result.Ok ? 0 : 1;
}

int Imap(int count)
{
    DovecotServer server;
    const QString error = server.Start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qputenv("TALLISK_IMAP_CAINFO", QFile::encodeName(server.CaFile()));
    const QByteArray base = Base();
    for (int n = 1; n <= count; ++n)
        server.Deliver(BenchMessage(base, n));
    QTemporaryDir folder;
    Reporter r;
    r.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    MailImportRequest request;
    request.Source = server.Url();
    request.Folder = AddBackslash(folder.path());
    const QString password = server.Password();
    request.AskPassword = [password](const QString &, const QString &) { return password; };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    const MailImportResult result = ImportMail(request, r);
    const double seconds = t.nsecsElapsed() / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("imap import of %d messages %.3f s, peak RSS %.1f MB (%.1f MB before the import)\n", count, seconds,
                after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
    server.Stop();
    return result.Ok && result.Tally.New == count ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetNumberFormat(NumberFormatSettings{});
    const QStringList args = app.arguments().mid(1);
    const auto is = [&](const char *command, int min, int max) {
        return args.size() >= min && args.size() <= max && args[0] == QLatin1String(command);
    };
    if (is("make-mbox", 3, 4))
        return WriteMessages(args[1], QIODevice::WriteOnly | QIODevice::Truncate, 1, args[2].toInt(),
                             args.size() > 3 ? args[3].toInt() * 1024 : 4500)
                   ? 0
                   : 1;
    if (is("append-mbox", 4, 4))
        return WriteMessages(args[1], QIODevice::Append, args[2].toInt(), args[3].toInt()) ? 0 : 1;
    if (is("make-maildir", 3, 4))
        return MakeMaildir(args[1], args[2].toInt(), args.size() > 3 ? args[3].toInt() : 1);
    if (is("long-line", 3, 3))
        return LongLine(args[1], args[2].toLongLong());
    if (is("collide", 3, 3))
        return Collide(args[1], args[2].toInt());
    if (is("import", 3, 4))
        return Import(args[1], args[2], args.size() > 3 ? args[3] : QString());
    if (is("imap", 2, 2))
        return Imap(args[1].toInt());
    std::fprintf(stderr, "usage: bench_mailimport make-mbox FILE COUNT [KB] | append-mbox FILE FIRST COUNT | "
                 "make-maildir FOLDER COUNT [FIRST] | long-line FILE MIB | collide FILE COUNT | "
                 "import SOURCE FOLDER [MARKFILE] | imap COUNT\n");
    return 2;
}
