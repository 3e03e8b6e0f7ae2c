#include "replypage.h"

#include "textutil.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

enum class TagKind { Inline, Block, Cell };

TagKind KindOf(const QString &name)
{
    static const QStringList blocks = {
        QStringLiteral("p"),          QStringLiteral("br"),      QStringLiteral("div"),
        QStringLiteral("tr"),         QStringLiteral("li"),      QStringLiteral("ul"),
        QStringLiteral("ol"),         QStringLiteral("dl"),      QStringLiteral("dt"),
        QStringLiteral("dd"),         QStringLiteral("table"),   QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),      QStringLiteral("title"),
        QStringLiteral("hr"),         QStringLiteral("pre"),     QStringLiteral("blockquote"),
        QStringLiteral("form"),       QStringLiteral("center"),  QStringLiteral("section"),
        QStringLiteral("header"),     QStringLiteral("footer"),  QStringLiteral("body"),
        QStringLiteral("html"),       QStringLiteral("head"),    QStringLiteral("address"),
        QStringLiteral("thead"),      QStringLiteral("tbody"),   QStringLiteral("tfoot"),
        QStringLiteral("caption"),
    };
    if (name == QLatin1String("td") || name == QLatin1String("th"))
        return TagKind::Cell;
    return blocks.contains(name) ? TagKind::Block : TagKind::Inline;
}

bool IsNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Marks where a block element stood; becomes a line break unless the line is still empty.
constexpr char16_t kBlock = u'\x01';
// Marks a <br>: always a line break, so that two make an empty line.
constexpr char16_t kBreak = u'\x02';

// Removes the tags, comments, scripts and styles of `html`, putting kBlock where block elements
// stood, a line break for <br> and a blank between cells. `isHtml` tells whether any tag was seen.
QString WithoutTags(const QString &html, bool &isHtml)
{
    isHtml = false;
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    // Past the last ">" no "<" can open a tag: known once, so a page of "<a<a<a..." without an end
    // is not searched to its end from every "<".
    const qsizetype lastClose = html.lastIndexOf(QLatin1Char('>'));
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        if (c != QLatin1Char('<') || i > lastClose) {
            out.append(c);
            ++i;
            continue;
        }
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const QChar next = i + 1 < n ? html.at(i + 1) : QChar();
        const bool closing = next == QLatin1Char('/');
        const bool markup = next == QLatin1Char('!') || next == QLatin1Char('?');
        const qsizetype nameAt = i + (closing ? 2 : 1);
        if (!markup && (nameAt >= n || !IsNameChar(html.at(nameAt)))) {
            // "a < b" is text, not a tag.
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
        if (close < 0) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype e = nameAt;
        while (e < n && IsNameChar(html.at(e)))
            ++e;
        const QString name = html.mid(nameAt, e - nameAt).toLower();
        i = close + 1;
        isHtml = true;
        if (markup)
            continue;
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            // Their content is code, not text.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype gt = end < 0 ? -1 : html.indexOf(QLatin1Char('>'), end);
            i = gt < 0 ? n : gt + 1;
            continue;
        }
        switch (KindOf(name)) {
        case TagKind::Block:
            // Each <br> is a line break of its own: two make an empty line.
            out.append(QChar(name == QLatin1String("br") ? kBreak : kBlock));
            break;
        case TagKind::Cell:
            out.append(QLatin1Char(' '));
            break;
        case TagKind::Inline:
            break;
        }
    }
    return out;
}

// Decodes character references; an unknown or malformed one stays as written.
QString DecodeEntities(const QString &text)
{
    struct Named {
        const char *name;
        char16_t code;
    };
    static const Named named[] = {
        {"amp", u'&'},     {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},    {"apos", u'\''},
        {"nbsp", u'\xa0'}, {"copy", u'\xa9'}, {"reg", u'\xae'},  {"deg", u'\xb0'},  {"plusmn", u'\xb1'},
        {"middot", u'\xb7'}, {"ndash", u'\x2013'}, {"mdash", u'\x2014'}, {"lsquo", u'\x2018'},
        {"rsquo", u'\x2019'}, {"ldquo", u'\x201c'}, {"rdquo", u'\x201d'}, {"hellip", u'\x2026'},
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // A reference is short: the ";" is looked for a few characters on, not to the end.
        const qsizetype semi = c == QLatin1Char('&') ? QStringView(text).mid(i + 1, 12).indexOf(QLatin1Char(';')) : -1;
        if (semi < 0) {
            out.append(c);
            ++i;
            continue;
        }
        const QString ref = text.mid(i + 1, semi);
        bool done = false;
        if (ref.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = ref.size() > 1 && (ref.at(1) == QLatin1Char('x') || ref.at(1) == QLatin1Char('X'));
            const uint code = hex ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t cp = char32_t(code);
                out.append(QString::fromUcs4(&cp, 1));
                done = true;
            }
        } else {
            for (const Named &e : named) {
                if (ref == QLatin1String(e.name)) {
                    out.append(QChar(e.code));
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            i += semi + 2;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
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

// In a page, line ends of the source are blanks like any other (only elements break lines), and
// the elements that end one block and start the next make one line break, not several.
QString BlockBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool lineHasText = false;
    for (const QChar c : text) {
        if (c == QChar(kBlock)) {
            if (lineHasText)
                out.append(QLatin1Char('\n'));
            lineHasText = false;
        } else if (c == QChar(kBreak)) {
            out.append(QLatin1Char('\n'));
            lineHasText = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out.append(QLatin1Char(' '));
        } else {
            out.append(c);
            lineHasText = lineHasText || !IsBlank(c);
        }
    }
    return out;
}

} // namespace

QString ReplyPageText(const QByteArray &reply)
{
    bool isHtml = false;
    QString bare = WithoutTags(QString::fromUtf8(reply), isHtml);
    if (isHtml) {
        bare = BlockBreaks(bare);
    } else {
        // Plain text keeps its own lines.
        bare.replace(QChar(kBreak), QLatin1Char('\n'));
    }
    // A page is the server's text: DEL, C1 controls and bidi overrides show as escapes.
    return VisibleLines(TidyLines(DecodeEntities(bare)));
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
