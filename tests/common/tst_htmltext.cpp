/*
 * Checks how HTML is turned into plain text, by comparing whole results character by character.
 * One table covers the default rules, one sets each optional rule against the default on the same
 * page, and one feeds in broken or extreme markup. Each row is a call of its own and nothing is
 * shared between them, so rows can be added in any order.
 */
#include "htmltext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each table slot feeds the slot of the same name without _data.
class TestHtmlText : public QObject
{
    Q_OBJECT
private slots:
    void htmlToPlainText_data();
    void htmlToPlainText();
    void rules_data();
    void rules();
    void hostilePages_data();
    void hostilePages();
};

// The default rules: the text a mail program shows for an HTML message.
void TestHtmlText::htmlToPlainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // The end of a block breaks the line once, and the start of the next adds no second break. So
    // the text gives a, then b and c, and each of the two loose breaks adds a line of its own
    // before d.
    QTest::newRow("paragraphs_and_breaks") << "<p>a</p><p>b<br>c</p><br><br>d" << "a\nb\nc\n\n\nd";
    QTest::newRow("white_space_collapses") << "<p>  a \r\n  b\t c  </p>" << "a b c\n";
    QTest::newRow("no_break_spaces_kept") << "<p>&nbsp;&nbsp;X:&nbsp; 1</p>" << u"\u00a0\u00a0X:\u00a0 1\n"_qs;
    // The line break right after the opening tag is dropped, and the others become a single \n.
    QTest::newRow("pre_keeps_blanks_and_lines") << "<pre>\r\n  a  b\r\n\r\nc</pre>" << "  a  b\n\nc\n";
    // References are decoded after the tags are found, so the decoded "<tel:1>" stays text. &#65;
    // and &#x42; are A and B; an unknown name and a lone "&" stay as written.
    QTest::newRow("references") << "&lt;tel:1&gt; &amp;&quot;&#65;&#x42;&bogus; & x" << "<tel:1> &\"AB&bogus; & x";
    QTest::newRow("hidden_content")
        << "<html><head><title>t</title><style>p{}</style></head><body><script>x<y</script>z</body></html>"
        << "z\n";
    QTest::newRow("comments_and_doctype") << "<!DOCTYPE html><!-- <p>no</p> -->yes<?xml x?>" << "yes";
    QTest::newRow("quoted_greater_than_in_attribute") << "<a title=\"a>b\">link</a>" << "link";
    QTest::newRow("lone_less_than") << "1 < 2" << "1 < 2";
    // The tag runs to the end of the input but still counts as a paragraph start, hence the line
    // break.
    QTest::newRow("unclosed_tag") << "a<p class=x" << "a\n";
}

void TestHtmlText::htmlToPlainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlToPlainText(html), text);
}

// Each rule against the default, on a page that shows it.
void TestHtmlText::rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("byDefault");
    QTest::addColumn<QString>("withRule");
    QTest::newRow("title_shown") << u"showTitle"_s << u"<head><title>OPUS</title></head><body>ok</body>"_s
                                 << u"ok\n"_s << u"OPUS\nok\n"_s;
    QTest::newRow("cells_apart") << u"separateCells"_s << u"<tr><td>ANT</td><td>TRM</td></tr>"_s
                                 << u"ANTTRM\n"_s << u"ANT TRM\n"_s;
    // Set through keepPreformatted, which is on by default, so this row switches a rule off.
    QTest::newRow("pre_as_a_block") << u"collapsePreformatted"_s << u"<pre>a  b\nc</pre>"_s << u"a  b\nc\n"_s
                                    << u"a b c\n"_s;
    // A paragraph of nothing but a no-break space is an empty one for a reader of blanks.
    QTest::newRow("no_break_space_collapses")
        << u"noBreakSpaceIsBlank"_s << u"x<p>\u00a0 y</p><p>\u00a0</p>z"_s << u"x\n\u00a0 y\n\u00a0\nz"_s
        << u"x\ny\nz"_s;
    // Only a no-break space typed as a character is treated as a blank; one written as a reference
    // survives the rule.
    QTest::newRow("reference_to_no_break_space_stays_text")
        << u"noBreakSpaceIsBlank"_s << u"a<p>&nbsp;</p>b"_s << u"a\n\u00a0\nb"_s << u"a\n\u00a0\nb"_s;
    QTest::newRow("plain_text_keeps_lines") << u"plainTextKeepsLines"_s << u"one\r\n  two &amp; 1 < 2\n"_s
                                            << u"one two & 1 < 2"_s << u"one\n  two & 1 < 2\n"_s;
    // A tag that is never closed does not make a page of plain text.
    QTest::newRow("plain_text_with_a_lone_tag_start")
        << u"plainTextKeepsLines"_s << u"a <b\nc"_s << u"a"_s << u"a <b\nc"_s;
    QTest::newRow("plain_text_without_its_comments")
        << u"plainTextKeepsLines"_s << u"a<!-- x -->\nb"_s << u"a b"_s << u"a\nb"_s;
    // One real tag is enough to make the input a page, so the rule changes nothing.
    QTest::newRow("a_tag_makes_a_page")
        << u"plainTextKeepsLines"_s << u"a\n<b>b</b>"_s << u"a b"_s << u"a b"_s;
}

void TestHtmlText::rules()
{
    QFETCH(QString, rule);
    QFETCH(QString, html);
    QFETCH(QString, byDefault);
    QFETCH(QString, withRule);
    // The default is checked first, so a row also fails when its page does not show the difference
    // it claims.
    QCOMPARE(HtmlToPlainText(html), byDefault);
    HtmlTextRules rules;
    // A rule name misspelt in the table ends in QFAIL and cannot pass by running with default
    // rules.
    if (rule == u"showTitle")
        rules.showTitle = true;
    else if (rule == u"separateCells")
        rules.separateCells = true;
    else if (rule == u"collapsePreformatted")
        rules.keepPreformatted = false;
    else if (rule == u"noBreakSpaceIsBlank")
        rules.noBreakSpaceIsBlank = true;
    else if (rule == u"plainTextKeepsLines")
        rules.plainTextKeepsLines = true;
    else
        QFAIL("unknown rule");
    QCOMPARE(HtmlToPlainText(html, rules), withRule);
}

// Pages no server should send: each comes out whole and as the layouts above say.
void TestHtmlText::hostilePages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("comment_never_closed") << u"a<!-- b <p>c</p>"_s << u"a"_s;
    // The open quote swallows the rest, "d" included, yet the paragraph start still breaks the
    // line.
    QTest::newRow("quote_never_closed") << u"a<p title=\"b>c</p>d"_s << u"a\n"_s;
    QTest::newRow("script_never_closed") << u"a<script>b</p>c"_s << u"a"_s;
    // Only the last "&" stands close enough to the ";" to be read as a reference.
    QTest::newRow("ampersands_without_semicolon") << QString(5000, u'&') + u"amp;"_s << QString(5000, u'&');
    // The length of the reference decides, not its value: both stand for 0x41, the letter A, but
    // the one with eight digits is left as text.
    QTest::newRow("reference_too_long") << u"&#x00000041;&#x0041;"_s << u"&#x00000041;A"_s;
    // 1114112 is 0x110000, one past the last Unicode code point 0x10FFFF. Zero is left as text
    // too.
    QTest::newRow("reference_out_of_range") << u"&#1114112;&#0;&#x110000;"_s << u"&#1114112;&#0;&#x110000;"_s;
    // However many blocks open and close around the text, they add one line break in all.
    QTest::newRow("deep_nesting") << u"<div>"_s.repeated(10000) + u"x"_s + u"</div>"_s.repeated(10000)
                                  << u"x\n"_s;
    QTest::newRow("end_tag_without_name") << u"a</ b>c</>d"_s << u"acd"_s;
}

void TestHtmlText::hostilePages()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // In the ampersand row the last "&" joins "amp;" to give one "&", and with the 4999 before it
    // the result is 5000 again.
    QCOMPARE(HtmlToPlainText(html), text);
}

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
