// HTML as text, the way both programs read it: a reply page under the reply's rules and a mail
// body under the default ones. The first byte picks which rules the rest is read under (its low
// five bits, one rule each), so that every mix of rules is tried too.
//
// Besides crashes, the target checks:
// - the text is never longer than the page (markup, references and blank runs only shrink);
// - text without "<" and "&" (and without no-break spaces and vertical tabs, which some rules
//   take for blanks) comes out as its words, one blank apart, unless plain text keeps its lines;
// - when plain text keeps its lines, text without "<", "&" and CR comes out as it went in.
#include "fuzzsupport.h"

#include "htmltext.h"

#include <QRegularExpression>

namespace {

// Whether `text` holds a character that only some rules take for a blank.
bool HasBlankOtherThanHtmls(const QString &text)
{
    return text.contains(QChar(0xa0)) || text.contains(QLatin1Char('\v'));
}

// The words of `text` between HTML's blanks (blank, tab, CR, LF, form feed), one blank apart.
QString Words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n\\f]+"));
    return text.split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    const QString page = QString::fromUtf8(fuzz::Bytes(data + 1, size - 1));

    HtmlTextRules rules;
    rules.showTitle = pick & 1;
    rules.separateCells = pick & 2;
    rules.keepPreformatted = !(pick & 4);
    rules.noBreakSpaceIsBlank = pick & 8;
    rules.plainTextKeepsLines = pick & 16;
    const QString text = HtmlToPlainText(page, rules);
    FUZZ_CHECK(text.size() <= page.size(), "a text longer than its page");

    const QString mail = HtmlToPlainText(page);
    FUZZ_CHECK(mail.size() <= page.size(), "a mail text longer than its page");
    const bool noMarkup = !page.contains(QLatin1Char('<')) && !page.contains(QLatin1Char('&'));
    if (noMarkup && !HasBlankOtherThanHtmls(page)) {
        FUZZ_CHECK(mail == Words(page), "plain words not as they were");
        if (!rules.plainTextKeepsLines)
            FUZZ_CHECK(text == Words(page), "plain words not as they were under the chosen rules");
    }
    if (noMarkup && rules.plainTextKeepsLines && !page.contains(QLatin1Char('\r')))
        FUZZ_CHECK(text == page, "plain text not kept as it was");
    return 0;
}
