#pragma once
// OPUS solution e-mails of our own for the import tests and the benchmark: the report of
// tests/data/accumulator/reports/current_crlf.txt as session n (its job, start and stop moved to
// a day of its own), sent as the mail programs send it (plain, quoted-printable, base64, HTML
// only, forwarded), ordinary mail beside them, and mbox files of them.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace mailtest {

inline QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return f.readAll();
}

// The job of session n: OP17 and eleven digits.
inline QByteArray SessionJob(int n)
{
    return "OP17" + QByteArray::number(n).rightJustified(11, '0');
}

// The start of session n as the report writes it, and as the imported file's name begins.
inline QByteArray SessionDate(int n)
{
    const int year = 2020 + n / 336, month = 1 + (n / 28) % 12, day = 1 + n % 28;
    return QByteArray::number(year) + '/' + QByteArray::number(month).rightJustified(2, '0') + '/'
           + QByteArray::number(day).rightJustified(2, '0');
}
inline QString SessionFileName(int n)
{
    return QString::fromLatin1(SessionDate(n)).replace(QLatin1Char('/'), QLatin1Char('-'))
           + QStringLiteral("_0100_TMBR_") + QString::fromLatin1(SessionJob(n)) + QStringLiteral(".eml");
}

// The report text of session n (CR LF lines).
inline QByteArray SessionReport(const QByteArray &base, int n)
{
    QByteArray r = base;
    r.replace("OP1716399669218", SessionJob(n));
    r.replace("START: 2024/05/21  01:00:00", QByteArray("START: " + SessionDate(n) + "  01:00:00"));
    r.replace("STOP: 2024/05/21  04:30:00", QByteArray("STOP: " + SessionDate(n) + "  04:30:00"));
    return r;
}

enum class Body { Plain, QuotedPrintable, Base64, HtmlOnly, Forwarded };

inline QByteArray QuotedPrintable(const QByteArray &text)
{
    QByteArray out;
    for (const QByteArray &line : text.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        l.replace("=", "=3D");
        while (l.size() > 75) {
            int cut = 75;
            // Never cut an "=XX" escape.
            if (l[cut - 1] == '=')
                cut -= 1;
            else if (l[cut - 2] == '=')
                cut -= 2;
            out += l.left(cut) + "=\r\n";
            l = l.mid(cut);
        }
        out += l + "\r\n";
    }
    return out;
}

inline QByteArray Headers(int n, const QByteArray &subject)
{
    return "From: NGS OPUS <opus@example.gov>\r\nTo: field.crew@example.net\r\nSubject: " + subject
           + "\r\nDate: Wed, 22 May 2024 17:41:09 +0000\r\nMessage-ID: <m" + QByteArray::number(n)
           + "@example.gov>\r\nMIME-Version: 1.0\r\n";
}

// Session n's report in a message of the given form.
inline QByteArray OpusMessage(const QByteArray &report, Body body, int n)
{
    const QByteArray subject = "OPUS solution : tmbr142b.24o " + SessionJob(n);
    switch (body) {
    case Body::Plain:
        return Headers(n, subject) + "Content-Type: text/plain; charset=us-ascii\r\n"
               "Content-Transfer-Encoding: 7bit\r\n\r\n" + report;
    case Body::QuotedPrintable:
        return Headers(n, subject) + "Content-Type: text/plain; charset=us-ascii\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(report);
    case Body::Base64: {
        QByteArray b64 = report.toBase64(), wrapped;
        for (qsizetype i = 0; i < b64.size(); i += 76)
            wrapped += b64.mid(i, 76) + "\r\n";
        return Headers(n, subject) + "Content-Type: text/plain; charset=us-ascii\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped;
    }
    case Body::HtmlOnly: {
        QByteArray html = report;
        html.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        return Headers(n, subject) + "Content-Type: text/html; charset=us-ascii\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
               + QuotedPrintable("<html><body><pre>" + html + "</pre></body></html>\r\n");
    }
    case Body::Forwarded:
        return "From: Pat Surveyor <pat@example.net>\r\nTo: dana@example.net\r\nSubject: Fwd: " + subject
               + "\r\nDate: Thu, 30 May 2024 08:12:40 -0700\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed; boundary=\"fwd-b2c4\"\r\n\r\n--fwd-b2c4\r\n"
                 "Content-Type: text/plain; charset=us-ascii\r\n\r\nDana, the solution of last week.\r\n\r\n"
                 "--fwd-b2c4\r\nContent-Type: message/rfc822\r\n\r\n"
               + OpusMessage(report, Body::Base64, n) + "\r\n--fwd-b2c4--\r\n";
    }
    return {};
}

// Mail without a report; its body has a line that begins with "From ".
inline QByteArray OrdinaryMessage(int n)
{
    return "From: Dana <dana@example.net>\r\nTo: field.crew@example.net\r\nSubject: Monday " + QByteArray::number(n)
           + "\r\nDate: Mon, 3 Jun 2024 07:00:00 +0000\r\n\r\nCrew,\r\n\r\nFrom Monday on we start at the TMBR mark.\r\n"
             "START: soon\r\n";
}

// An mbox of the messages: a "From " line before each, body lines beginning with "From " (or
// ">From ", ...) escaped by one more ">", LF line ends as mbox files have them.
inline QByteArray Mbox(const QList<QByteArray> &messages)
{
    QByteArray out;
    for (const QByteArray &m : messages) {
        out += "From opus@example.gov Wed May 22 17:41:09 2024\n";
        QByteArray body = m;
        body.replace("\r\n", "\n");
        for (QByteArray line : body.split('\n')) {
            qsizetype q = 0;
            while (q < line.size() && line[q] == '>')
                ++q;
            if (line.mid(q).startsWith("From "))
                line.prepend('>');
            out += line + '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace mailtest
