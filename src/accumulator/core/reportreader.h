#pragma once
// The report text reader: turns the bytes of a saved OPUS report (plain text, a saved e-mail,
// possibly 16-bit text, lines split or marked up by a mailer) into short printable lines.
//
// Accepted layouts: any byte stream. A saved MIME message or an Outlook .msg file is first
// decoded to the text of its body (maildecode.h); every other file, and a mail that cannot be
// decoded, is read as it is. Lines end at CR LF, CR alone or LF alone (each ends exactly one
// line, empty lines are kept); NUL bytes are removed from the whole stream first, so 16-bit
// text of plain letters reads as its 8-bit form. Lines of 132 bytes or more, or holding any byte
// outside 32..126, are dropped; link stretches such as "<tel:...>" are removed; a line of more
// than 70 bytes followed by a fragment of 2 to 9 bytes that fits with it in 80 is joined again.
#include "runerror.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// True when every byte is CR, LF or 32..126; an empty line is plain.
bool IsPlainAsciiLine(QByteArrayView line);

// Removes stretches from a "<" whose fourth following character is ":" to the next ">", as long
// as the first ">" of what is left does not stand before its first "<".
QByteArray StripTelTags(const QByteArray &line);
QString StripTelTags(const QString &line);

// The clean lines of a report's bytes, empty lines before the first non-empty line left out.
// FN only names the report in status and log lines: "PreRead @ n of FN" every 23 input lines,
// " PreRead fixed ..." when lines were joined, "Error reading line n of FN" for a line that fails,
// "!!!!! Cannot decode FN ..." for a mail read as plain text because it could not be decoded.
// Every input line (of the decoded text, for a mail) goes to r.debug (when set). Throws nothing of its own; what the reporter's
// functions throw passes through.
QStringList ReadReportLines(const QByteArray &bytes, const QString &FN, const Reporter &r);

// ReadReportLines without the mail decoding: the bytes are read as they are, a saved mail too.
QStringList ReadRawReportLines(const QByteArray &bytes, const QString &FN, const Reporter &r);

// The same lines joined by CR LF, no line break after the last one.
QString ReadReportText(const QByteArray &bytes, const QString &FN, const Reporter &r);

// The largest file read as a report (real ones are under 100 KB).
constexpr qint64 kMaxReportBytes = qint64(64) * 1024 * 1024;

// ReadReportLines of the file FN, opened for reading only. Throws RunError naming the file when it
// cannot be opened or read, is no regular file (never waiting on a FIFO or a device), or holds
// more than kMaxReportBytes.
// `modTime` (when given) gets the report's last-write time (seconds since the epoch) as read.
QStringList ReadReportFileLines(const QString &FN, const Reporter &r, qint64 *modTime = nullptr);

// ReadReportText of the file FN; throws as ReadReportFileLines.
QString ReadEntireFile(const QString &FN, const Reporter &r);
