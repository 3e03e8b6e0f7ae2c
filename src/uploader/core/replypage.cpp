#include "replypage.h"

#include "htmltext.h"
#include "textutil.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool IsNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xa0) || c == QLatin1Char('\f')
           || c == QLatin1Char('\v');
}

// Blanks collapsed and trimmed line by line, runs of blank lines folded, none at the ends.
QString TidyLines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    bool blankBefore = false;
    for (const QString &raw : normal.split(QLatin1Char('\n'))) {
        QString line;
        bool space = false;
        for (const QChar c : raw) {
            if (IsBlank(c) || c.unicode() < 0x20) {
                space = true;
                continue;
            }
            if (space && !line.isEmpty())
                line.append(QLatin1Char(' '));
            space = false;
            line.append(c);
        }
        if (line.isEmpty()) {
            blankBefore = !lines.isEmpty();
            continue;
        }
        if (blankBefore)
            lines.append(QString());
        blankBefore = false;
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString OneLine(const QString &html)
{
    return ReplyPageText(html.toUtf8()).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

bool SaysFailure(const QString &words)
{
    return words.contains(QLatin1String("fail"), Qt::CaseInsensitive)
           || words.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

} // namespace

QString ReplyPageText(const QByteArray &reply)
{
    HtmlTextRules rules;
    rules.showTitle = true; // the title names the page: "OPUS Upload Failed"
    rules.separateCells = true;
    rules.keepPreformatted = false;
    rules.noBreakSpaceIsBlank = true;
    rules.plainTextKeepsLines = true; // the service may answer in plain text
    // A page is the server's text: DEL, C1 controls and bidi overrides show as escapes.
    return VisibleLines(TidyLines(HtmlToPlainText(QString::fromUtf8(reply), rules)));
}

QString ReplyPageFailure(const QByteArray &reply)
{
    const QString html = QString::fromUtf8(reply);
    // The content of the first element `name` at or after `from` (its end in `end`); empty with
    // `end` -1 when there is none, or when it is never closed.
    const auto element = [&html](const QString &name, qsizetype from, qsizetype &end) -> QString {
        end = -1;
        qsizetype open = from;
        for (;;) {
            open = html.indexOf(QStringLiteral("<") + name, open, Qt::CaseInsensitive);
            if (open < 0)
                return QString();
            const qsizetype after = open + 1 + name.size();
            // "<title>" or "<title lang=..>", not "<titles>".
            if (after < html.size() && !IsNameChar(html.at(after)))
                break;
            open = after;
        }
        const qsizetype gt = html.indexOf(QLatin1Char('>'), open);
        const qsizetype close = gt < 0 ? -1 : html.indexOf(QStringLiteral("</") + name, gt, Qt::CaseInsensitive);
        if (close < 0)
            return QString();
        end = close + 2 + name.size();
        return html.mid(gt + 1, close - gt - 1);
    };
    qsizetype end = -1;
    const QString title = OneLine(element(QStringLiteral("title"), 0, end));
    if (SaysFailure(title))
        return title;
    // The first heading of the page that says so, whatever its level.
    QString found;
    qsizetype foundAt = -1;
    for (int level = 1; level <= 6; ++level) {
        const QString name = QStringLiteral("h") + QString::number(level);
        qsizetype from = 0;
        while (foundAt < 0 || from < foundAt) {
            const qsizetype start = html.indexOf(QStringLiteral("<") + name, from, Qt::CaseInsensitive);
            const QString words = OneLine(element(name, from, end));
            if (end < 0 || start < 0)
                break; // no more of this level, or one never closed: none later is either
            if (SaysFailure(words) && (foundAt < 0 || start < foundAt)) {
                found = words;
                foundAt = start;
            }
            from = end;
        }
    }
    return found;
}

ResultsAddress ParseResultsAddress(const QString &url)
{
    ResultsAddress a;
    QString query = QUrl(url).query(QUrl::FullyEncoded);
    // Form encoding writes a blank as "+"; a "+" of the value itself comes as %2B.
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QUrlQuery q(query);
    const auto take = [&](const char *key, QString &into) {
        const QString k = QLatin1String(key);
        if (!q.hasQueryItem(k))
            return;
        a.known = true;
        // Decoded, a value could hold line breaks that forge log lines, or terminal escapes.
        into = VisibleText(q.queryItemValue(k, QUrl::FullyDecoded).trimmed());
    };
    take("upload", a.upload);
    take("rnxf", a.rnxf);
    take("ant", a.antenna);
    take("antheight", a.height);
    take("email", a.email);
    take("processor", a.processor);
    take("queue", a.queue);
    take("sp", a.statePlane);
    take("bigout", a.bigout);
    return a;
}

QString AcceptedLine(const ResultsAddress &a, const QString &fileName)
{
    if (!a.known)
        return QString();
    QString name = a.upload;
    if (name.isEmpty()) {
        name = fileName;
        const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        name = name.mid(slash + 1);
    }
    QStringList items;
    if (!a.rnxf.isEmpty() && a.rnxf != name)
        items << QStringLiteral("converted to ") + a.rnxf;
    if (!a.antenna.isEmpty())
        items << QStringLiteral("antenna ") + a.antenna;
    if (!a.height.isEmpty())
        items << QStringLiteral("height ") + a.height + QStringLiteral(" m");
    if (!a.processor.isEmpty())
        items << QStringLiteral("processor ") + a.processor;
    if (!a.queue.isEmpty())
        items << QStringLiteral("queue position ") + a.queue;
    if (a.bigout.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
        items << QStringLiteral("extended output");
    else if (a.bigout.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
        items << QStringLiteral("standard output");
    QString line = QStringLiteral(">> OPUS accepted ") + name;
    if (!items.isEmpty())
        line += QStringLiteral(": ") + items.join(QStringLiteral(", "));
    return line;
}
