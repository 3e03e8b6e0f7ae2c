#include "textutil.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextUtil : public QObject
{
    Q_OBJECT
private slots:
    void visibleText_data();
    void visibleText();
    void nextToken_data();
    void nextToken();
    void nextTokenSequence_data();
    void nextTokenSequence();
    void replaceAll_data();
    void replaceAll();
    void replaceAllNoCase_data();
    void replaceAllNoCase();
    void collapseWhitespace_data();
    void collapseWhitespace();
    void applyOutsideQuotes_data();
    void applyOutsideQuotes();
    void unquote_data();
    void unquote();
    void deleteBracketed_data();
    void deleteBracketed();
    void stripTags_data();
    void stripTags();
    void onePassMatchesStepByStep();
    void appenders_data();
    void appenders();
    void charAt_data();
    void charAt();
    void padding_data();
    void padding();
    void yesNo();
    void charInText_data();
    void charInText();
    void keepOnlyChars_data();
    void keepOnlyChars();
    void asciiUpperAndTrim_data();
    void asciiUpperAndTrim();
};

void TestTextUtil::nextToken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delims");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("rest");

    QTest::newRow("comma splits") << u"a,b"_s << QString() << u"a"_s << u"b"_s;
    QTest::newRow("double quoted keeps quotes and eats the blank")
        << u"\"x y\" z"_s << QString() << u"\"x y\""_s << u"z"_s;
    QTest::newRow("single quoted gets double quotes") << u"'q'"_s << QString() << u"\"q\""_s << QString();
    // Blank is tried before the comma, even though the comma comes first in the text.
    QTest::newRow("blank beats earlier comma") << u"a,b c"_s << QString() << u"a,b"_s << u"c"_s;
    QTest::newRow("leading blank gives empty token") << u" a"_s << QString() << QString() << u"a"_s;
    QTest::newRow("leading blank removes only one blank") << u"  a"_s << QString() << QString() << u" a"_s;
    QTest::newRow("empty double pair stays visible") << u"\"\",x"_s << QString() << u"\"\""_s << u"x"_s;
    QTest::newRow("empty double pair eats any next char") << u"\"\"ab"_s << QString() << u"\"\""_s << u"b"_s;
    QTest::newRow("empty single pair leaves next char") << u"'',x"_s << QString() << QString() << u",x"_s;
    QTest::newRow("unclosed double quote takes rest") << u"\"abc"_s << QString() << u"abc"_s << QString();
    QTest::newRow("unclosed single quote takes rest") << u"'ab c"_s << QString() << u"ab c"_s << QString();
    QTest::newRow("quoted eats non-delimiter after quote")
        << u"\"ab\"cd"_s << QString() << u"\"ab\""_s << u"d"_s;
    QTest::newRow("quotes ignore delimiter list") << u"'a;b';c"_s << u";"_s << u"\"a;b\""_s << u"c"_s;
    QTest::newRow("empty text") << QString() << QString() << QString() << QString();
    QTest::newRow("no delimiter takes all") << u"abc"_s << QString() << u"abc"_s << QString();
    QTest::newRow("tab is a default delimiter") << u"a\tb"_s << QString() << u"a"_s << u"b"_s;
    QTest::newRow("semicolon before comma") << u"a,b;c"_s << QString() << u"a,b"_s << u"c"_s;
    QTest::newRow("own delimiters in list order") << u"a:b/c"_s << u"/:"_s << u"a:b"_s << u"c"_s;
    QTest::newRow("blank not a delimiter when not listed") << u" a;b"_s << u";"_s << u" a"_s << u"b"_s;
    QTest::newRow("quote not at start is ordinary") << u"a\"b c"_s << QString() << u"a\"b"_s << u"c"_s;
}

void TestTextUtil::nextToken()
{
    QFETCH(QString, text);
    QFETCH(QString, delims);
    QFETCH(QString, token);
    QFETCH(QString, rest);
    QString out = u"stale"_s;
    const QString returned = NextToken(text, delims, out);
    QCOMPARE(returned, token);
    QCOMPARE(out, token);
    QCOMPARE(text, rest);
}

void TestTextUtil::nextTokenSequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delims");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("empty field between semicolons")
        << u"a;;b"_s << u";"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("station list") << u"AB12,CD34,EF56"_s << u","_s
                                  << QStringList{u"AB12"_s, u"CD34"_s, u"EF56"_s};
    QTest::newRow("trailing delimiter leaves nothing") << u"a;"_s << u";"_s << QStringList{u"a"_s};
}

void TestTextUtil::nextTokenSequence()
{
    QFETCH(QString, text);
    QFETCH(QString, delims);
    QFETCH(QStringList, tokens);
    QStringList got;
    QString token;
    while (!text.isEmpty())
        got << NextToken(text, delims, token);
    QCOMPARE(got, tokens);
}

void TestTextUtil::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    QTest::newRow("replacement containing search is refused")
        << u"banana"_s << u"a"_s << u"aa"_s << u"banana"_s;
    QTest::newRow("LF to CRLF is refused") << u"a\nb"_s << u"\n"_s << u"\r\n"_s << u"a\nb"_s;
    QTest::newRow("restart collapses a long run") << u"a      b"_s << u"  "_s << u" "_s << u"a b"_s;
    QTest::newRow("empty search finds nothing") << u"abc"_s << QString() << u"x"_s << u"abc"_s;
    QTest::newRow("case-sensitive") << u"aAa"_s << u"A"_s << u"b"_s << u"aba"_s;
    QTest::newRow("removal") << u"1,234,567"_s << u","_s << QString() << u"1234567"_s;
    // A replacement that forms a new occurrence with its neighbour is replaced again.
    QTest::newRow("formed occurrence replaced") << u"aab"_s << u"ab"_s << u"b"_s << u"b"_s;
}

void TestTextUtil::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceAll(text, search, replacement), result);
}

void TestTextUtil::replaceAllNoCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    QTest::newRow("any case found, replacement keeps case")
        << u"Hello HELLO hello"_s << u"hello"_s << u"Bye"_s << u"Bye Bye Bye"_s;
    QTest::newRow("guard is case-blind") << u"abc"_s << u"B"_s << u"xbx"_s << u"abc"_s;
    QTest::newRow("only ASCII folded") << u"\u00e4\u00c4"_s << u"\u00e4"_s << u"x"_s << u"x\u00c4"_s;
    QTest::newRow("empty search") << u"abc"_s << QString() << u"x"_s << u"abc"_s;
}

void TestTextUtil::replaceAllNoCase()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceAllNoCase(text, search, replacement), result);
}

void TestTextUtil::collapseWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("tab CRLF and blanks between words") << u"a\t\r\n  b"_s << u"a b"_s;
    QTest::newRow("leading tab stays one blank") << u"\ta"_s << u" a"_s;
    QTest::newRow("trailing run stays one blank") << u"a   \n"_s << u"a "_s;
    QTest::newRow("nothing to do") << u"a b"_s << u"a b"_s;
}

void TestTextUtil::collapseWhitespace()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(CollapseWhitespace(text), result);
}

void TestTextUtil::applyOutsideQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("both quote kinds kept") << u"a   'b   c'   \"d   e\"   f"_s << u"a 'b   c' \"d   e\" f"_s;
    QTest::newRow("no quotes") << u"a    b"_s << u"a b"_s;
    QTest::newRow("lone quote is a stretch of one") << u"a   '   b"_s << u"a ' b"_s;
    QTest::newRow("other quote kind inside stretch") << u"x  \"it's  \"  y"_s << u"x \"it's  \" y"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("lone quote of each kind") << u"a  '  b  \"  c"_s << u"a ' b \" c"_s;
    QTest::newRow("stretches alternate") << u"'a  b'  \"c  d\"  'e  f'  g  \"h"_s
                                         << u"'a  b' \"c  d\" 'e  f' g \"h"_s;
    QTest::newRow("lone quote then a pair of the other kind") << u"x  '  \"a  b\"  y"_s
                                                              << u"x ' \"a  b\" y"_s;
}

void TestTextUtil::applyOutsideQuotes()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(CollapseWhitespaceOutsideQuotes(text), result);
    QCOMPARE(ApplyOutsideQuotes(text, [](const QString &t) { return CollapseWhitespace(t); }), result);
}

void TestTextUtil::unquote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("double quotes") << u"\"abc\""_s << u"abc"_s;
    QTest::newRow("single quotes") << u"'abc'"_s << u"abc"_s;
    QTest::newRow("mixed quotes unchanged") << u"\"abc'"_s << u"\"abc'"_s;
    QTest::newRow("lone quote unchanged") << u"\""_s << u"\""_s;
    QTest::newRow("empty pair") << u"''"_s << QString();
    QTest::newRow("only one pair removed") << u"\"\"a\"\""_s << u"\"a\""_s;
    QTest::newRow("not trimmed first") << u" \"a\""_s << u" \"a\""_s;
}

void TestTextUtil::unquote()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(Unquote(text), result);
}

void TestTextUtil::deleteBracketed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("result");
    QTest::newRow("first stretch") << u"a(b)c(d)"_s << true << u"ac(d)"_s;
    QTest::newRow("no close") << u"a(b"_s << false << u"a(b"_s;
    QTest::newRow("close before open only") << u"a)b(c"_s << false << u"a)b(c"_s;
    QTest::newRow("no open") << u"abc"_s << false << u"abc"_s;
}

void TestTextUtil::deleteBracketed()
{
    QFETCH(QString, text);
    QFETCH(bool, removed);
    QFETCH(QString, result);
    QCOMPARE(DeleteBracketed(u'(', u')', text), removed);
    QCOMPARE(text, result);
}

void TestTextUtil::stripTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("unmatched open stays") << u"a<b>c<d"_s << u"ac<d"_s;
    QTest::newRow("html") << u"<p>Job <b>ok</b></p>"_s << u"Job ok"_s;
    QTest::newRow("lone close stays") << u"a>b"_s << u"a>b"_s;
    QTest::newRow("open inside a tag is part of it") << u"a<b<c>d>e"_s << u"ad>e"_s;
    QTest::newRow("unmatched open after tags ends it") << u"<x>a<y>b<c"_s << u"ab<c"_s;
    QTest::newRow("empty tags") << u"<><>a<>"_s << u"a"_s;
}

void TestTextUtil::stripTags()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    StripTags(text);
    QCOMPARE(text, result);
}

namespace {

// The cleaning as first written, one removal or one stretch at a time: the one-pass versions
// must give the same text for any input.
QString StepByStepStrip(QString text)
{
    while (DeleteBracketed(u'<', u'>', text)) {
    }
    return text;
}

QString StepByStepCollapse(const QString &text)
{
    QString s = ReplaceAll(text, u"\t"_s, u" "_s);
    s = ReplaceAll(s, u"\r"_s, u" "_s);
    s = ReplaceAll(s, u"\n"_s, u" "_s);
    return ReplaceAll(s, u"  "_s, u" "_s);
}

QString StepByStepOutsideQuotes(const QString &text)
{
    auto stretch = [&text](QChar quote, qsizetype &start, qsizetype &end) {
        start = text.indexOf(quote);
        if (start < 0)
            return;
        end = text.indexOf(quote, start + 1);
        if (end < 0)
            end = start;
    };
    qsizetype s = -1, es = -1, d = -1, ed = -1;
    stretch(u'\'', s, es);
    stretch(u'"', d, ed);
    if (s < 0 && d < 0)
        return StepByStepCollapse(text);
    const bool single = s >= 0 && (d < 0 || s < d);
    const qsizetype start = single ? s : d;
    const qsizetype end = single ? es : ed;
    return StepByStepCollapse(text.left(start)) + text.mid(start, end - start + 1)
           + StepByStepOutsideQuotes(text.mid(end + 1));
}

} // namespace

void TestTextUtil::onePassMatchesStepByStep()
{
    // Short texts of the characters that matter, drawn from a fixed seed: every mix of tags,
    // quotes and blank runs the cleaning can meet.
    const QString alphabet = u"<>'\"a \t\r\n"_s;
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = int(next() % 24);
        for (int j = 0; j < length; ++j)
            text += alphabet.at(qsizetype(next() % quint32(alphabet.size())));
        QString stripped = text;
        StripTags(stripped);
        QCOMPARE(stripped, StepByStepStrip(text));
        QCOMPARE(CollapseWhitespace(text), StepByStepCollapse(text));
        QCOMPARE(CollapseWhitespaceOutsideQuotes(text), StepByStepOutsideQuotes(text));
    }
}

void TestTextUtil::appenders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("result");
    QTest::newRow("semicolon empty item still appended") << u"semicolon"_s << u"x"_s << QString() << u"x;"_s;
    QTest::newRow("semicolon empty list and item") << u"semicolon"_s << QString() << QString() << QString();
    QTest::newRow("semicolon") << u"semicolon"_s << u"a"_s << u"b"_s << u"a;b"_s;
    QTest::newRow("comma") << u"comma"_s << u"a"_s << u"b"_s << u"a,b"_s;
    QTest::newRow("comma to empty") << u"comma"_s << QString() << u"b"_s << u"b"_s;
    QTest::newRow("crlf") << u"crlf"_s << u"a"_s << u"b"_s << u"a\r\nb"_s;
    QTest::newRow("blank trims list") << u"blank"_s << u" a \t"_s << u"b"_s << u"a b"_s;
    QTest::newRow("blank list of blanks counts empty") << u"blank"_s << u"   "_s << u"b"_s << u"b"_s;
    // A list of blanks is not empty for the other appenders.
    QTest::newRow("semicolon list of blanks kept") << u"semicolon"_s << u" "_s << u"b"_s << u" ;b"_s;
}

void TestTextUtil::appenders()
{
    QFETCH(QString, kind);
    QFETCH(QString, list);
    QFETCH(QString, item);
    QFETCH(QString, result);
    if (kind == u"semicolon"_s)
        AppendWithSemicolon(list, item);
    else if (kind == u"comma"_s)
        AppendWithComma(list, item);
    else if (kind == u"crlf"_s)
        AppendWithCrLf(list, item);
    else
        AppendWithBlank(list, item);
    QCOMPARE(list, result);
}

void TestTextUtil::charAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QChar>("result");
    QTest::newRow("first") << u"abc"_s << 1 << QChar(u'a');
    QTest::newRow("last") << u"abc"_s << 3 << QChar(u'c');
    QTest::newRow("beyond end is blank") << u"abc"_s << 4 << QChar(u' ');
    QTest::newRow("zero is blank") << u"abc"_s << 0 << QChar(u' ');
    QTest::newRow("negative is blank") << u"abc"_s << -1 << QChar(u' ');
    QTest::newRow("empty") << QString() << 1 << QChar(u' ');
}

void TestTextUtil::charAt()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(QChar, result);
    QCOMPARE(CharAt(text, pos), result);
    if (pos == 1)
        QCOMPARE(FirstChar(text), result);
}

void TestTextUtil::padding_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result");
    QTest::newRow("pad right with zero") << u"right"_s << u"12"_s << 3 << u"120"_s;
    QTest::newRow("pad right never cuts") << u"right"_s << u"12345"_s << 3 << u"12345"_s;
    QTest::newRow("pad right empty") << u"right"_s << QString() << 2 << u"00"_s;
    QTest::newRow("zeros before minus") << u"zeros"_s << u"-5"_s << 3 << u"0-5"_s;
    QTest::newRow("zeros never cut") << u"zeros"_s << u"1234"_s << 2 << u"1234"_s;
    QTest::newRow("zeros width reached") << u"zeros"_s << u"7"_s << 2 << u"07"_s;
}

void TestTextUtil::padding()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, result);
    if (kind == u"right"_s)
        QCOMPARE(PadRight(text, u'0', length), result);
    else
        QCOMPARE(PadLeftZeros(text, length), result);
}

void TestTextUtil::yesNo()
{
    QCOMPARE(YesNo(true), u"Y"_s);
    QCOMPARE(YesNo(false), u"N"_s);
}

void TestTextUtil::charInText_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::newRow("lower in upper") << QChar(u'a') << u"XAY"_s << true;
    QTest::newRow("upper in lower") << QChar(u'A') << u"xay"_s << true;
    QTest::newRow("absent") << QChar(u'b') << u"xay"_s << false;
    QTest::newRow("non-ASCII not folded") << QChar(u'\u00e4') << u"\u00c4"_s << false;
    QTest::newRow("empty text") << QChar(u'a') << QString() << false;
}

void TestTextUtil::charInText()
{
    QFETCH(QChar, c);
    QFETCH(QString, text);
    QFETCH(bool, result);
    QCOMPARE(CharInText(c, text), result);
}

void TestTextUtil::keepOnlyChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("result");
    QTest::newRow("keeps own case") << u"aB1-c"_s << u"abc"_s << u"aBc"_s;
    QTest::newRow("adjacent removals") << u"xxaxx"_s << u"A"_s << u"a"_s;
    QTest::newRow("nothing allowed") << u"abc"_s << QString() << QString();
}

void TestTextUtil::keepOnlyChars()
{
    QFETCH(QString, text);
    QFETCH(QString, allowed);
    QFETCH(QString, result);
    QCOMPARE(KeepOnlyChars(text, allowed), result);
}

void TestTextUtil::asciiUpperAndTrim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("ASCII only") << u" a\u00e9z "_s << u" A\u00e9Z "_s << u"a\u00e9z"_s;
    QTest::newRow("control chars trimmed") << u"\t\r\nab\x01"_s << u"\t\r\nAB\x01"_s << u"ab"_s;
    QTest::newRow("all control") << u" \t "_s << u" \t "_s << QString();
}

void TestTextUtil::asciiUpperAndTrim()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QFETCH(QString, trimmed);
    QCOMPARE(AsciiUpper(text), upper);
    QCOMPARE(TrimControl(text), trimmed);
}

// Text from outside shown in a log: a forged line, terminal escapes, NUL and BEL, DEL, C1 controls
// and bidi overrides were shown as they came.
void TestTextUtil::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oneLine");
    QTest::addColumn<QString>("lines");
    QTest::newRow("plain text unchanged") << u"stat2480.18o: TRM57971.00 NONE äé"_s << u"stat2480.18o: TRM57971.00 NONE äé"_s
                                          << u"stat2480.18o: TRM57971.00 NONE äé"_s;
    QTest::newRow("forged line") << u"fake.18o\r\n>> OPUS accepted fake.18o"_s
                                 << u"fake.18o\\x0D\\x0A>> OPUS accepted fake.18o"_s
                                 << u"fake.18o\n>> OPUS accepted fake.18o"_s;
    QTest::newRow("lone CR is a line break") << u"a\rb"_s << u"a\\x0Db"_s << u"a\nb"_s;
    QTest::newRow("terminal escape") << u"\x1b[31mred"_s << u"\\x1B[31mred"_s << u"\\x1B[31mred"_s;
    QTest::newRow("NUL, BEL and tab") << QString(u"a\0b\x07" "c\td"_s) << u"a\\x00b\\x07c\\x09d"_s
                                      << u"a\\x00b\\x07c\\x09d"_s;
    QTest::newRow("DEL and C1") << u"a\x7f" "b\u009b" "c"_s << u"a\\x7Fb\\x9Bc"_s << u"a\\x7Fb\\x9Bc"_s;
    QTest::newRow("bidi override and isolate") << u"gpj.\u202Eexe\u2066x\u200F"_s
                                               << u"gpj.\\u202Eexe\\u2066x\\u200F"_s
                                               << u"gpj.\\u202Eexe\\u2066x\\u200F"_s;
}

void TestTextUtil::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, oneLine);
    QFETCH(QString, lines);
    QCOMPARE(VisibleText(text), oneLine);
    QCOMPARE(VisibleLines(text), lines);
}

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
