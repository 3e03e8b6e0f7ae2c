// The mail import, for bench/run-mailimport:
//
//   bench_mailimport make-mbox <file> <count>   writes an mbox of <count> OPUS e-mails of about
//                                               10 KB each (plain, quoted-printable, base64, HTML
//                                               only and forwarded in turn, each with an attached
//                                               PDF as mail programs add them)
//   bench_mailimport import <source> <folder>   imports from the source into the folder, prints
//                                               the import's line and its wall time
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
QByteArray BenchMessage(const QByteArray &base, int n)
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
    QByteArray blob(4500, '\0');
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

int MakeMbox(const QString &file, int count)
{
    const QByteArray base = Base();
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (int n = 1; n <= count; ++n)
        f.write(Mbox({BenchMessage(base, n)}));
    return f.error() == QFileDevice::NoError ? 0 : 1;
}

int Import(const QString &source, const QString &folder)
{
    Reporter r;
    r.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    MailImportRequest request;
    request.Source = source;
    request.Folder = AddBackslash(folder);
    QElapsedTimer t;
    t.start();
    const MailImportResult result = ImportMail(request, r);
    std::printf("import %.3f s\n", t.nsecsElapsed() / 1e9);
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
    request.AskPassword = [password](const QString &) { return password; };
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
    if (args.size() == 3 && args[0] == QLatin1String("make-mbox"))
        return MakeMbox(args[1], args[2].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("import"))
        return Import(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("imap"))
        return Imap(args[1].toInt());
    std::fprintf(stderr, "usage: bench_mailimport make-mbox FILE COUNT | import SOURCE FOLDER | imap COUNT\n");
    return 2;
}
