#include "htmltext.h"

#include <algorithm>

namespace {

enum class Element {
    Other,  // left out, its text kept
    Break,  // br: a line break of its own
    Block,  // ends a line that holds text
    Pre,    // a block whose blanks and line ends may be kept
    Cell,   // td, th
    Hidden, // left out with its content
};

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsNameChar(QChar c)
{
    return IsAsciiLetter(c.unicode()) || c.isDigit() || c == u':' || c == u'-';
}

// Whether the character after a "<" makes it the start of markup: a tag, an end tag, a comment
// or a declaration.
bool StartsMarkup(QChar c)
{
    return IsAsciiLetter(c.unicode()) || c == u'/' || c == u'!' || c == u'?';
}

// Whether `html` holds a tag or declaration closed by a ">" (comments do not count).
bool HasMarkup(QStringView html)
{
    const qsizetype lastClose = html.lastIndexOf(u'>');
    qsizetype i = html.indexOf(u'<');
    while (i >= 0 && i < lastClose) {
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype close = html.indexOf(u"-->", i + 4);
            if (close < 0)
                return false;
            i = html.indexOf(u'<', close + 3);
            continue;
        }
        if (StartsMarkup(html[i + 1]))
            return true;
        i = html.indexOf(u'<', i + 1);
    }
    return false;
}

// What the element `name` (lower case) does to the text.
Element KindOf(QStringView name, const HtmlTextRules &rules)
{
    static constexpr QStringView blocks[] = {
        u"p",     u"div",     u"tr",      u"li",         u"ul",      u"ol",      u"dl",     u"dt",
        u"dd",    u"table",   u"caption", u"thead",      u"tbody",   u"tfoot",   u"h1",     u"h2",
        u"h3",    u"h4",      u"h5",      u"h6",         u"hr",      u"address", u"center", u"section",
        u"article", u"header", u"footer", u"blockquote", u"body",    u"html",    u"form",   u"fieldset",
    };
    if (name == u"br")
        return Element::Break;
    if (name == u"pre")
        return Element::Pre;
    if (name == u"td" || name == u"th")
        return Element::Cell;
    if (name == u"style" || name == u"script" || name == u"xml")
        return Element::Hidden;
    if (name == u"head" || name == u"title")
        return rules.showTitle ? Element::Block : Element::Hidden;
    for (const QStringView block : blocks)
        if (name == block)
            return Element::Block;
    return Element::Other;
}

// The character a reference such as "&amp;" or "&#160;" at `i` stands for, and the reference's
// length; 0 when the text at `i` is no reference we know.
char32_t CharacterReference(QStringView s, qsizetype i, qsizetype &length)
{
    // A reference is short: its ";" is looked for among the next few characters, never to the end
    // (a page of "&" without one would be read again from every "&").
    const qsizetype semicolon = s.mid(i + 1, 10).indexOf(u';');
    if (semicolon < 0)
        return 0;
    const QStringView name = s.mid(i + 1, semicolon);
    length = semicolon + 2;
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        return ok && code > 0 && code <= 0x10FFFF ? char32_t(code) : 0;
    }
    static constexpr struct {
        QStringView name;
        char32_t code;
    } named[] = {
        {u"amp", u'&'},       {u"lt", u'<'},        {u"gt", u'>'},        {u"quot", u'"'},
        {u"apos", u'\''},     {u"nbsp", 0xA0},      {u"shy", 0xAD},       {u"copy", 0xA9},
        {u"reg", 0xAE},       {u"deg", 0xB0},       {u"plusmn", 0xB1},    {u"middot", 0xB7},
        {u"ndash", 0x2013},   {u"mdash", 0x2014},   {u"lsquo", 0x2018},   {u"rsquo", 0x2019},
        {u"ldquo", 0x201C},   {u"rdquo", 0x201D},   {u"hellip", 0x2026},
    };
    for (const auto &n : named)
        if (name == n.name)
            return n.code;
    return 0;
}

} // namespace

QString HtmlToPlainText(QStringView html, const HtmlTextRules &rules)
{
    QString out;
    out.reserve(html.size());
    // Plain text is read as if it all stood inside "pre", its "<" text unless they open comments.
    const bool plain = rules.plainTextKeepsLines && !HasMarkup(html);
    int pre = plain ? 1 : 0;
    bool space = false; // white space seen since the last text outside "pre"
    const auto isBlank = [&rules](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'
               || (rules.noBreakSpaceIsBlank && (c == u'\xa0' || c == u'\v'));
    };
    const auto atLineStart = [&out] { return out.isEmpty() || out.back() == u'\n'; };
    const auto text = [&](QStringView s) {
        if (space && pre == 0 && !atLineStart())
            out += u' ';
        space = false;
        out += s;
    };
    const auto lineBreak = [&](bool always) {
        if (always || !atLineStart())
            out += u'\n';
        space = false;
    };

    QString name; // of the current tag, lower case; its room is kept from tag to tag
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = html[i].unicode();
        if (c == u'<' && html.mid(i, 4) == u"<!--") {
            const qsizetype close = html.indexOf(u"-->", i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        if (c == u'<' && !plain && i + 1 < n && StartsMarkup(html[i + 1])) {
            // The tag runs to the first ">" outside quoted attribute values.
            qsizetype end = i + 1;
            char16_t quote = 0;
            for (; end < n; ++end) {
                const char16_t d = html[end].unicode();
                if (quote) {
                    if (d == quote)
                        quote = 0;
                } else if (d == u'"' || d == u'\'') {
                    quote = d;
                } else if (d == u'>') {
                    break;
                }
            }
            const bool closing = html[i + 1] == u'/';
            name.resize(0);
            for (qsizetype k = i + (closing ? 2 : 1); k < end && IsNameChar(html[k]); ++k)
                name += html[k].toLower();
            i = end < n ? end + 1 : n;
            if (name.isEmpty())
                continue; // "<!DOCTYPE ...>", "<?xml ...?>" and the like
            const Element kind = KindOf(name, rules);
            if (kind == Element::Hidden) {
                if (!closing) {
                    const qsizetype close =
                        html.indexOf(QString(QStringLiteral("</") + name), i, Qt::CaseInsensitive);
                    const qsizetype after = close < 0 ? -1 : html.indexOf(u'>', close);
                    i = after < 0 ? n : after + 1;
                }
                continue;
            }
            switch (kind) {
            case Element::Break:
                lineBreak(true);
                break;
            case Element::Block:
                lineBreak(false);
                break;
            case Element::Pre:
                lineBreak(false);
                if (rules.keepPreformatted) {
                    pre = closing ? std::max(0, pre - 1) : pre + 1;
                    // A line break right after "<pre>" is not shown.
                    if (!closing && i < n && html[i] == u'\r')
                        ++i;
                    if (!closing && i < n && html[i] == u'\n')
                        ++i;
                }
                break;
            case Element::Cell:
                if (rules.separateCells)
                    space = true;
                break;
            case Element::Other:
            case Element::Hidden:
                break;
            }
            continue;
        }
        if (c == u'&') {
            qsizetype length = 0;
            const char32_t code = CharacterReference(html, i, length);
            if (code) {
                const char32_t one[1] = {code};
                text(QString::fromUcs4(one, 1));
                i += length;
                continue;
            }
        }
        if (pre == 0 && isBlank(c)) {
            space = true;
            ++i;
            continue;
        }
        if (pre > 0 && (c == u'\r' || c == u'\n')) {
            // CR LF inside "pre" is one line break.
            lineBreak(true);
            i += (c == u'\r' && i + 1 < n && html[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        // A run of characters that are text and nothing else goes out at once.
        qsizetype end = i + 1;
        while (end < n) {
            const char16_t d = html[end].unicode();
            if (d == u'<' || d == u'&' || (pre == 0 ? isBlank(d) : (d == u'\r' || d == u'\n')))
                break;
            ++end;
        }
        text(html.mid(i, end - i));
        i = end;
    }
    return out;
}
