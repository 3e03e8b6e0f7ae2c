#include "textutil.h"

namespace
{

const QString &DefaultDelims()
{
    static const QString delims = QStringLiteral(" ;,\t");
    return delims;
}

QChar AsciiUpperChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - (u'a' - u'A'))) : c;
}

// Cuts a quoted token whose opening quote is the first character of `text`. An empty pair of
// double quotes stays visible as "" (callers tell "given but empty" from "absent" by it); an
// empty pair of single quotes gives nothing and leaves the character after it.
QString CutQuoted(QString &text, QChar quote)
{
    text.remove(0, 1);
    const qsizetype idx = text.indexOf(quote);
    if (idx < 0) {
        QString token = text;
        text.clear();
        return token;
    }
    const qsizetype p = idx + 1;
    if (p == 1) {
        if (quote == QLatin1Char('"')) {
            text.remove(0, 2);
            return QStringLiteral("\"\"");
        }
        text.remove(0, 1);
        return QString();
    }
    QString token = QLatin1Char('"') + text.left(p - 1) + QLatin1Char('"');
    // The quoted characters, the closing quote and whatever single character follows it.
    text.remove(0, p + 1);
    return token;
}

} // namespace

QString NextToken(QString &text, const QString &delims, QString &token)
{
    const QString &set = delims.isEmpty() ? DefaultDelims() : delims;
    token.clear();
    if (text.isEmpty())
        return token;

    const QChar first = text.at(0);
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        token = CutQuoted(text, first);
        return token;
    }

    // The first delimiter of the list that occurs at all wins, even if another one occurs
    // earlier in the text: parsers depend on blank beating the comma.
    qsizetype idx = -1;
    for (QChar d : set) {
        idx = text.indexOf(d);
        if (idx >= 0)
            break;
    }
    if (idx < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(idx);
        text.remove(0, idx + 1);
    }
    return token;
}

QString ReplaceAll(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty() || replacement.contains(search))
        return text;
    QString result = text;
    // Every pass starts at the front again, so occurrences formed by a replacement and its
    // neighbours go too ("  " -> " " shrinks a run of any length).
    for (qsizetype idx = result.indexOf(search); idx >= 0; idx = result.indexOf(search))
        result.replace(idx, search.size(), replacement);
    return result;
}

QString ReplaceAllNoCase(const QString &text, const QString &search, const QString &replacement)
{
    const QString upSearch = AsciiUpper(search);
    if (upSearch.isEmpty() || AsciiUpper(replacement).contains(upSearch))
        return text;
    QString result = text;
    for (qsizetype idx = AsciiUpper(result).indexOf(upSearch); idx >= 0;
         idx = AsciiUpper(result).indexOf(upSearch))
        result.replace(idx, search.size(), replacement);
    return result;
}

QString CollapseWhitespace(const QString &text)
{
    // One pass: a reply page of megabytes is cleaned in time that grows with its length.
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\r' || u == u'\n') {
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

QString ApplyOutsideQuotes(const QString &text, const std::function<QString(const QString &)> &transform)
{
    // From left to right: the earlier of the next ' and the next " opens a quoted stretch that
    // ends at the next quote of its kind; a quote without a partner is a stretch of its own.
    // Where each kind next occurs is remembered, so no stretch of text is searched twice.
    QString out;
    out.reserve(text.size());
    const QChar single = QLatin1Char('\'');
    const QChar dbl = QLatin1Char('"');
    qsizetype pos = 0;
    qsizetype nextSingle = text.indexOf(single);
    qsizetype nextDouble = text.indexOf(dbl);
    while (nextSingle >= 0 || nextDouble >= 0) {
        const bool isSingle = nextSingle >= 0 && (nextDouble < 0 || nextSingle < nextDouble);
        const QChar quote = isSingle ? single : dbl;
        const qsizetype start = isSingle ? nextSingle : nextDouble;
        qsizetype end = text.indexOf(quote, start + 1);
        const qsizetype after = end < 0 ? -1 : text.indexOf(quote, end + 1);
        if (end < 0)
            end = start;
        out += transform(text.mid(pos, start - pos));
        out += QStringView(text).mid(start, end - start + 1);
        pos = end + 1;
        if (isSingle)
            nextSingle = end == start ? -1 : after;
        else
            nextDouble = end == start ? -1 : after;
        // The other kind, when its next one lay inside this stretch, is looked for past it.
        qsizetype &other = isSingle ? nextDouble : nextSingle;
        if (other >= 0 && other < pos)
            other = text.indexOf(isSingle ? dbl : single, pos);
    }
    out += transform(text.mid(pos));
    return out;
}

QString CollapseWhitespaceOutsideQuotes(const QString &text)
{
    return ApplyOutsideQuotes(text, [](const QString &t) { return CollapseWhitespace(t); });
}

QString Unquote(const QString &text)
{
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}

bool DeleteBracketed(QChar open, QChar close, QString &text)
{
    const qsizetype o = text.indexOf(open);
    if (o < 0)
        return false;
    const qsizetype c = text.indexOf(close, o + 1);
    if (c < 0)
        return false;
    text.remove(o, c - o + 1);
    return true;
}

void StripTags(QString &text)
{
    // Removing the first "<...>" again and again, in one pass: what stays before a removed tag
    // holds no "<", so the next tag starts after it, and an unmatched "<" ends the removals.
    qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        out += QStringView(text).mid(pos, open - pos);
        pos = close + 1;
        open = text.indexOf(QLatin1Char('<'), pos);
    }
    out += QStringView(text).mid(pos);
    text = out;
}

namespace
{
// Appends in place: the list grows by amortised doubling, so building a list of n items costs
// O(total length), not O(n * length) as a fresh concatenation per item would.
void AppendWith(QString &list, const QString &sep, const QString &item)
{
    if (list.size() < 1) {
        list = item;
    } else if (&list == &item) {
        const QString copy = item; // appending a list to itself
        list += sep;
        list += copy;
    } else {
        list += sep;
        list += item;
    }
}

// TrimControl without a copy: only the characters cut off are touched.
void TrimControlInPlace(QString &text)
{
    qsizetype e = text.size();
    while (e > 0 && text.at(e - 1).unicode() <= 32)
        --e;
    text.truncate(e);
    qsizetype b = 0;
    while (b < text.size() && text.at(b).unicode() <= 32)
        ++b;
    if (b > 0)
        text.remove(0, b);
}
} // namespace

void AppendWithSemicolon(QString &list, const QString &item) { AppendWith(list, QStringLiteral(";"), item); }

void AppendWithComma(QString &list, const QString &item) { AppendWith(list, QStringLiteral(","), item); }

void AppendWithCrLf(QString &list, const QString &item) { AppendWith(list, QStringLiteral("\r\n"), item); }

void AppendWithBlank(QString &list, const QString &item)
{
    TrimControlInPlace(list);
    AppendWith(list, QStringLiteral(" "), item);
}

QChar CharAt(const QString &text, int pos)
{
    if (pos < 1 || pos > text.size())
        return QLatin1Char(' ');
    return text.at(pos - 1);
}

QChar FirstChar(const QString &text) { return CharAt(text, 1); }

QString PadRight(const QString &text, QChar fill, int length)
{
    if (text.size() >= length)
        return text;
    return text + QString(length - text.size(), fill);
}

QString PadLeftZeros(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

QString YesNo(bool value) { return value ? QStringLiteral("Y") : QStringLiteral("N"); }

bool CharInText(QChar c, const QString &text) { return AsciiUpper(text).contains(AsciiUpperChar(c)); }

QString KeepOnlyChars(const QString &text, const QString &allowed)
{
    const QString up = AsciiUpper(allowed);
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (up.contains(AsciiUpperChar(c)))
            result += c;
    }
    return result;
}

QString AsciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        c = AsciiUpperChar(c);
    return result;
}

QString TrimControl(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

namespace {

// Controls and the characters that reorder text on the screen.
bool NeedsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

void AppendEscaped(QString &out, char16_t c)
{
    if (c <= 0xFF)
        out += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u") + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString Visible(const QString &text, bool keepLines)
{
    qsizetype i = 0;
    while (i < text.size() && !NeedsEscape(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!NeedsEscape(c)) {
            out += QChar(c);
        } else if (keepLines && c == u'\n') {
            out += QLatin1Char('\n');
        } else if (keepLines && c == u'\r') {
            // CR LF and a lone CR are one line break.
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

} // namespace

QString VisibleText(const QString &text)
{
    return Visible(text, false);
}

QString VisibleLines(const QString &text)
{
    return Visible(text, true);
}
