#pragma once
// A second, deliberately plain reading of report bytes, one byte at a time, to hold the report
// reader against: the same lines, log, status and trace lines are expected from both.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The reading rules applied one byte at a time, as a mail program's saved file is meant to be
// read: NULs gone first, CR LF / CR / LF each end one line, long or unprintable lines dropped,
// links removed, a split tail joined to its held line. Everything it reports is recorded.
struct ByteByByteReader {
    QStringList lines, log, status, debug;

    static QByteArray Strip(const QByteArray &line)
    {
        const qsizetype i = line.indexOf('<');
        const qsizetype j = line.indexOf('>');
        if (i >= 0 && i < j && i + 4 < line.size() && line.at(i + 4) == ':')
            return line.left(i) + Strip(line.mid(j + 1));
        return line;
    }

    void Read(const QByteArray &input, const QString &fn)
    {
        QByteArray data;
        for (char c : input)
            if (c != '\0')
                data += c;
        int inputLines = 0, joined = 0, outputLines = 0;
        QByteArray held;
        bool holding = false;
        auto out = [&](const QByteArray &l) {
            ++outputLines;
            if (!lines.isEmpty() || !l.isEmpty())
                lines << QString::fromLatin1(l);
        };
        qsizetype pos = 0;
        while (pos < data.size()) {
            QByteArray line;
            while (pos < data.size()) {
                const char c = data.at(pos++);
                if (c == '\r') {
                    if (pos < data.size() && data.at(pos) == '\n')
                        ++pos;
                    break;
                }
                if (c == '\n')
                    break;
                line += c;
            }
            ++inputLines;
            if (inputLines % 23 == 0)
                status << u"PreRead @ "_qs + QString::number(inputLines) + u" of "_qs + fn;
            debug << QString::fromLatin1(line);
            bool printable = line.size() < 132;
            for (char c : line)
                printable = printable && c >= 32 && c <= 126;
            if (!printable)
                continue;
            line = Strip(line);
            if (holding) {
                holding = false;
                if (held.size() + line.size() <= 80 && line.size() > 1) {
                    out(held + ' ' + line);
                    ++joined;
                    continue;
                }
                out(held);
            }
            if (line.size() > 70) {
                held = line;
                holding = true;
            } else {
                out(line);
            }
        }
        if (holding)
            out(held);
        if (joined > 0)
            log << u" PreRead fixed "_qs + QString::number(joined) + u" lines; "_qs + QString::number(inputLines)
                       + u" input lines; "_qs + QString::number(outputLines) + u" output lines."_qs;
    }
};
