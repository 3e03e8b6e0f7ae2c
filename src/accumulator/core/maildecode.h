#pragma once
// Mail decoding for the report reader: the text a mail program shows for a saved message, so
// that the line reader sees a report's lines as they were mailed.
//
// Accepted layouts:
// - MIME messages (RFC 5322 headers, among them MIME-Version or Content-Type, then an empty
//   line; an mbox "From " line before them is skipped): every text/plain part at any depth
//   (multipart/*, a forwarded message/rfc822), transfer encoding undone (quoted-printable,
//   base64, 7bit, 8bit, binary) and charset converted; the text/html parts instead when there
//   is no text/plain part, as HtmlToPlainText (htmltext.h) reads them.
// - Outlook .msg files (compound files, D0 CF 11 E0 A1 B1 1A E1): the body property, UTF-16LE
//   (__substg1.0_1000001F) or 8-bit (__substg1.0_1000001E, in the message's code page from
//   __properties_version1.0, else Windows-1252); failing both, the HTML body
//   (__substg1.0_10130102) as HtmlToPlainText reads it.
// In the decoded text a no-break space reads as a blank, as the mail program shows it.
// Anything else is no mail: its bytes go to the line reader unchanged.
#include "reporter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// True when the bytes begin with the signature of a compound file (an Outlook .msg).
bool IsCompoundFile(QByteArrayView bytes);

// True when the bytes begin with a block of RFC 5322 header fields (continuation lines allowed)
// that ends at an empty line, or at the end of the bytes, and names MIME-Version or
// Content-Type. An mbox "From " line before the block is allowed.
bool LooksLikeMimeMessage(QByteArrayView bytes);

// The text of a decoded mail, or why there is none.
struct MailText {
    bool Ok = false;
    QString Text;   // parts joined by CR LF; no-break spaces already blanks
    QString Error;  // what failed, when !Ok
};

// The text parts of a MIME message (see the layouts above). Fails when the header block cannot
// be parsed or the message holds no text/plain or text/html part.
MailText MimeMessageText(const QByteArray &bytes);

// The body of an Outlook message held in a compound file. Fails when the compound file cannot
// be opened, a body stream cannot be read, or there is no body property at all.
MailText OutlookMessageText(const QByteArray &bytes);

// `bytes` in the named character set (MIME or iconv name) as text; malformed sequences become
// U+FFFD. `known` (when given) is set to false, and the bytes read one character each, when the
// character set is unknown.
QString DecodeCharset(QByteArrayView bytes, const QByteArray &charset, bool *known = nullptr);

// The iconv name of a Windows code page, such as "CP1252" for 1252 or "UTF-8" for 65001.
QByteArray CodePageCharset(quint32 codePage);

// The bytes the line reader is given for a report file: the decoded text of a MIME message or
// an Outlook message, as UTF-8, or else `bytes` unchanged. A mail that cannot be decoded is read
// as plain text, and the log gets one line that says so and why:
// "!!!!! Cannot decode FN as a MIME message (reason); read as plain text".
QByteArray ReportBodyBytes(const QByteArray &bytes, const QString &FN, const Reporter &r);

// The mail libraries in use with their versions ("GMime 3.2.13", "libgsf 1.14.50"), for About.
QStringList MailLibraries();
