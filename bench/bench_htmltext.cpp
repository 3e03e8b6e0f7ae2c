// Reply pages and mail bodies as text: our own HtmlToPlainText (htmltext.h) against libxml2's HTML
// parser, fed the same rules. libxml2 runs two ways: with SAX callbacks (no tree, the leanest it
// gets) and htmlReadMemory, which builds the document tree that is then walked.
//
// For each candidate it prints:
//   - whether its text equals HtmlToPlainText's on the inputs of the existing tests (mail rows as
//     HtmlToPlainText gives them, reply rows after the reply's line tidying) and on every file of
//     the corpus, under the mail rules and the reply rules;
//   - the corpus read whole: MB/s;
//   - hostile pages (deep nesting, a page of 64 MiB, tags, comments, quotes and scripts never
//     closed, floods of character references): MB/s and peak memory above the page itself at
//     the large size, and the linearity ratio t(large) / (4 t(small)), which stays near 1 when the
//     time grows with the size and near 4 when it grows with its square.
// Each timed run is a process of its own (fork), so that its peak memory is its own; a run that
// takes over two minutes, or more than 8 GiB of address space, is stopped and said so.
//
// Usage: bench_htmltext [--small MIB] [--show] [FILE|FOLDER...]
//   FILE|FOLDER: the corpus, each file one page (bench/run-htmltext passes the fuzz corpus and
//   the fixtures). The hostile pages are --small MiB (default 16) and four times that. --show
//   prints each test page whose text differs, with both texts.
#include "htmltext.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- The rules as HtmlToPlainText's callers set them ------------------------------------------

HtmlTextRules MailRules()
{
    return HtmlTextRules{};
}

HtmlTextRules ReplyRules()
{
    HtmlTextRules r;
    r.showTitle = true;
    r.separateCells = true;
    r.keepPreformatted = false;
    r.noBreakSpaceIsBlank = true;
    r.plainTextKeepsLines = true;
    return r;
}

// What the reply does to the text before it is logged: blanks and controls collapsed and trimmed
// line by line, runs of empty lines folded, none at the ends.
QString ReplyTidy(const QString &text)
{
    QStringList lines;
    bool emptyBefore = false;
    QString normal = text;
    normal.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    for (const QString &raw : normal.split(u'\n')) {
        const QString line = raw.simplified();
        if (line.isEmpty()) {
            emptyBefore = !lines.isEmpty();
            continue;
        }
        if (emptyBefore)
            lines.append(QString());
        emptyBefore = false;
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The text without empty lines at its ends: a parser that closes an element it opened itself
// (libxml2 puts text outside any element into a paragraph) may end it with a line break.
QString EndsTrimmed(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == u'\n')
        ++b;
    while (e > b && text.at(e - 1) == u'\n')
        --e;
    return text.mid(b, e - b);
}

// How the text of a candidate compares with HtmlToPlainText's: the same (2), the same but for
// empty lines at the ends (1), or not (0).
int Sameness(const QString &ours, const QString &theirs)
{
    return ours == theirs ? 2 : EndsTrimmed(ours) == EndsTrimmed(theirs) ? 1 : 0;
}

// ---- libxml2 as a candidate: its events laid out by the same rules ---------------------------

enum class Element { Other, Break, Block, Pre, Cell, Hidden };

Element KindOf(const QString &name, const HtmlTextRules &rules)
{
    static const QStringList blocks = {
        u"p"_qs,       u"div"_qs,      u"tr"_qs,     u"li"_qs,         u"ul"_qs,      u"ol"_qs,
        u"dl"_qs,      u"dt"_qs,       u"dd"_qs,     u"table"_qs,      u"caption"_qs, u"thead"_qs,
        u"tbody"_qs,   u"tfoot"_qs,    u"h1"_qs,     u"h2"_qs,         u"h3"_qs,      u"h4"_qs,
        u"h5"_qs,      u"h6"_qs,       u"hr"_qs,     u"address"_qs,    u"center"_qs,  u"section"_qs,
        u"article"_qs, u"header"_qs,   u"footer"_qs, u"blockquote"_qs, u"body"_qs,    u"html"_qs,
        u"form"_qs,    u"fieldset"_qs,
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
    return blocks.contains(name) ? Element::Block : Element::Other;
}

// Whether the page holds a tag closed by a ">": the reply reads a page without one as plain text.
bool HasMarkup(const QByteArray &page)
{
    const qsizetype last = page.lastIndexOf('>');
    for (qsizetype i = page.indexOf('<'); i >= 0 && i < last; i = page.indexOf('<', i + 1)) {
        const char c = page.at(i + 1);
        if (page.mid(i, 4) == "<!--") {
            const qsizetype close = page.indexOf("-->", i + 4);
            if (close < 0)
                return false;
            i = close;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?')
            return true;
    }
    return false;
}

// Lays out the element and text events of a parser the way HtmlToPlainText lays out its own.
class EventText {
public:
    EventText(const HtmlTextRules &rules, bool plain) : m_rules(rules), m_pre(plain ? 1 : 0) {}

    void start(const char *name)
    {
        element(QString::fromUtf8(name).toLower(), false);
    }
    void end(const char *name)
    {
        element(QString::fromUtf8(name).toLower(), true);
    }
    void characters(const char *bytes, int length)
    {
        if (m_hidden > 0)
            return;
        for (const QChar c : QString::fromUtf8(bytes, length)) {
            const char16_t u = c.unicode();
            const bool afterCr = m_afterCr;
            m_afterCr = false;
            if (m_pre > 0 && (u == u'\r' || u == u'\n')) {
                // CR LF is one line break, and the one right after <pre> is not shown.
                m_afterCr = u == u'\r';
                if (!(u == u'\n' && afterCr) && !m_preStart)
                    lineBreak(true);
                if (u == u'\n')
                    m_preStart = false;
                continue;
            }
            m_preStart = false;
            if (m_pre == 0 && IsBlank(u)) {
                m_space = true;
            } else {
                if (m_space && m_pre == 0 && !AtLineStart())
                    m_out += u' ';
                m_space = false;
                m_out += c;
            }
        }
    }
    QString text() const { return m_out; }

private:
    bool IsBlank(char16_t c) const
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'
               || (m_rules.noBreakSpaceIsBlank && (c == u'\xa0' || c == u'\v'));
    }
    bool AtLineStart() const { return m_out.isEmpty() || m_out.back() == u'\n'; }
    void lineBreak(bool always)
    {
        if (always || !AtLineStart())
            m_out += u'\n';
        m_space = false;
    }
    void element(const QString &name, bool closing)
    {
        const Element kind = KindOf(name, m_rules);
        if (kind == Element::Hidden) {
            m_hidden += closing ? (m_hidden > 0 ? -1 : 0) : 1;
            return;
        }
        if (m_hidden > 0)
            return;
        switch (kind) {
        case Element::Break:
            if (!closing) // libxml2 closes every <br> it opens
                lineBreak(true);
            break;
        case Element::Block:
            lineBreak(false);
            break;
        case Element::Pre:
            lineBreak(false);
            if (m_rules.keepPreformatted) {
                m_pre = closing ? std::max(0, m_pre - 1) : m_pre + 1;
                m_preStart = !closing;
            }
            break;
        case Element::Cell:
            if (m_rules.separateCells)
                m_space = true;
            break;
        case Element::Other:
        case Element::Hidden:
            break;
        }
    }

    HtmlTextRules m_rules;
    QString m_out;
    int m_pre = 0;
    int m_hidden = 0;
    bool m_space = false;
    bool m_afterCr = false;
    bool m_preStart = false; // right after <pre>
};

constexpr int kLibxmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED;

void Silent(void *, const char *, ...) {}
void SilentStructured(void *, xmlErrorPtr) {}

// Whether `bytes` are UTF-8 throughout (no stray continuation byte, no sequence cut short, no
// overlong form, no surrogate, nothing past U+10FFFF).
bool IsUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + more >= n)
            return false;
        char32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// libxml2 stops at the first byte that is no UTF-8: such a page it gets as HtmlToPlainText reads
// it, each such byte made U+FFFD.
QByteArray AsUtf8(const QByteArray &bytes)
{
    return IsUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

QString LibxmlSax(const QByteArray &bytes, const HtmlTextRules &rules)
{
    const QByteArray page = AsUtf8(bytes);
    EventText events(rules, rules.plainTextKeepsLines && !HasMarkup(page));
    htmlSAXHandler sax = {};
    sax.startElement = [](void *user, const xmlChar *name, const xmlChar **) {
        static_cast<EventText *>(user)->start(reinterpret_cast<const char *>(name));
    };
    sax.endElement = [](void *user, const xmlChar *name) {
        static_cast<EventText *>(user)->end(reinterpret_cast<const char *>(name));
    };
    sax.characters = [](void *user, const xmlChar *text, int length) {
        static_cast<EventText *>(user)->characters(reinterpret_cast<const char *>(text), length);
    };
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = sax.characters; // the content of script and style
    sax.warning = Silent;
    sax.error = Silent;
    // The pull parser: libxml2's push parser stops at the first element closed at the top.
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(page.constData(), int(page.size()));
    if (!ctxt)
        return QString();
    *ctxt->sax = sax;
    ctxt->userData = &events;
    htmlCtxtUseOptions(ctxt, kLibxmlOptions);
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(ctxt);
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    htmlFreeParserCtxt(ctxt);
    return events.text();
}

QString LibxmlTree(const QByteArray &bytes, const HtmlTextRules &rules)
{
    const QByteArray page = AsUtf8(bytes);
    EventText events(rules, rules.plainTextKeepsLines && !HasMarkup(page));
    htmlDocPtr doc = htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8", kLibxmlOptions);
    // Walked without recursion: the tree may be as deep as the page's nesting.
    xmlNodePtr node = doc ? doc->children : nullptr;
    while (node) {
        if (node->type == XML_ELEMENT_NODE)
            events.start(reinterpret_cast<const char *>(node->name));
        else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            events.characters(reinterpret_cast<const char *>(node->content),
                              node->content ? int(xmlStrlen(node->content)) : 0);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node) {
            if (node->type == XML_ELEMENT_NODE)
                events.end(reinterpret_cast<const char *>(node->name));
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (node && node->type == XML_DOCUMENT_NODE)
                node = nullptr;
            else if (node && node->type == XML_HTML_DOCUMENT_NODE)
                node = nullptr;
        }
    }
    xmlFreeDoc(doc);
    return events.text();
}

QString Ours(const QByteArray &page, const HtmlTextRules &rules)
{
    return HtmlToPlainText(QString::fromUtf8(page), rules);
}

struct Candidate {
    const char *name;
    std::function<QString(const QByteArray &, const HtmlTextRules &)> read;
};

const Candidate kCandidates[] = {
    {"ours", Ours},
    {"libxml2-sax", LibxmlSax},
    {"libxml2-tree", LibxmlTree},
};

// ---- Inputs -----------------------------------------------------------------------------------

// The pages of the existing tests: the mail rows of the HTML reader's tests, and the replies of
// the uploader's log-text, failure-page and upload tests.
const char *const kMailTestPages[] = {
    "<p>a</p><p>b<br>c</p><br><br>d",
    "<p>  a \r\n  b\t c  </p>",
    "<p>&nbsp;&nbsp;X:&nbsp; 1</p>",
    "<pre>\r\n  a  b\r\n\r\nc</pre>",
    "&lt;tel:1&gt; &amp;&quot;&#65;&#x42;&bogus; & x",
    "<html><head><title>t</title><style>p{}</style></head><body><script>x<y</script>z</body></html>",
    "<!DOCTYPE html><!-- <p>no</p> -->yes<?xml x?>",
    "<a title=\"a>b\">link</a>",
    "1 < 2",
    "a<p class=x",
    "<p>a&nbsp;&amp; b</p><p>c</p>\r\n",
};
const char *const kReplyTestPages[] = {
    "all fine",
    "",
    "<p>one\ntwo</p>\n\n   <p><b>three</b>",
    "a<br><br><br/><br>b",
    "\n one  \r\n\n\n\ntwo\n\n",
    "say  \"a   b\"  now",
    "<html><head><title>OPUS</title></head><body><h2>Upload Successful</h2>Upload successful<br>"
    "Your file <b>stat2480.18o</b> was received.<div>Queue position 3</div></body></html>",
    "<table><tr><td>ANTENNA</td><td>TRM57971.00 NONE</td></tr><tr><th>HEIGHT</th><td>1.5</td></tr></table>",
    "Fish &amp; chips &lt;b&gt; &quot;q&quot; &#233;&#xE9;&nbsp;x &bogus; a & b",
    "<script>var a = '<p>x</p>';</script><style>p { color: red }</style><!-- <p>hidden</p> -->shown",
    "1 < 2 and 3 <4",
    "Gr\xc3\xbc\xc3\x9f" "e",
    "a\x7f" "b\xc2\x9b" "c\xe2\x80\xae" "d",
    "<html><head><title>OPUS Upload  Failed</title></head><body><h1>Sorry</h1></body></html>",
    "<title>OPUS</title><h1>Upload</h1><H3 class=x>ERROR: file <i>x.18o</i> is not RINEX</H3>",
    "<h2>Error</h2><title>Upload failure</title>",
    "<title>OPUS</title><p>If an error occurs, you will be told by e-mail.</p>",
    "<html><head><title>OPUS</title></head>\n<body><h1>Upload   successful</h1>\n"
    "<p>Your file   was received.</p></body></html>\n",
};

QByteArray Repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray page;
    page.reserve(size + piece.size());
    while (page.size() < size)
        page += piece;
    page.truncate(size);
    return page;
}

struct Hostile {
    const char *label;
    std::function<QByteArray(qsizetype)> make;
};

const Hostile kHostile[] = {
    // A service's page whose body goes on and on: tables, headings, references, comments, preformatted
    // lines; a script in its head.
    {"page", [](qsizetype size) -> QByteArray {
         const QByteArray head = "<html><head><title>OPUS Upload</title><script>var q = '<p>';</script></head>\n<body>";
         const QByteArray tail = "</body></html>\n";
         return head
                + Repeated("<h2>Upload Successful</h2><!-- queue --><table><tr><td>ANTENNA</td><td>TRM57971.00"
                           " NONE</td></tr><tr><th>HEIGHT</th><td>1.5000&nbsp;m</td></tr></table>\n<p>Your file "
                           "<b>stat2480.18o</b> &amp; its &lt;header&gt; were received &#8211; thank you.</p>"
                           "<pre>  LAT:   40 12 34.56789\n  LON:  105 12 34.56789</pre>\n",
                           size - head.size() - tail.size())
                + tail;
     }},
    {"deep-nesting",
     [](qsizetype size) -> QByteArray {
         const qsizetype depth = size / 12;
         return Repeated("<div>", depth * 5) + "x" + Repeated("</div>", size - depth * 5 - 1);
     }},
    {"unclosed-tags", [](qsizetype size) -> QByteArray { return Repeated("<a", size); }},
    {"unclosed-comment", [](qsizetype size) -> QByteArray { return "<p>x</p><!--" + Repeated("<p>x</p>", size - 12); }},
    {"unclosed-quote", [](qsizetype size) -> QByteArray { return "<p title=\"" + Repeated("x<b>", size - 10); }},
    {"open-scripts", [](qsizetype size) -> QByteArray { return Repeated("<script>x", size); }},
    {"entities-named", [](qsizetype size) -> QByteArray { return Repeated("&amp;", size); }},
    {"entities-numeric", [](qsizetype size) -> QByteArray { return Repeated("&#x1F600;", size); }},
    {"ampersands-bare", [](qsizetype size) -> QByteArray { return Repeated("&", size); }},
};

QList<QByteArray> ReadCorpus(const QStringList &paths)
{
    QList<QByteArray> pages;
    for (const QString &path : paths) {
        QStringList files;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
        } else {
            files << path;
        }
        for (const QString &name : std::as_const(files)) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                pages << f.readAll();
        }
    }
    return pages;
}

// ---- Measurement in a process of its own ------------------------------------------------------

long PeakKiB(const char *field)
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

struct Measure {
    double seconds = -1;
    long extraKiB = -1; // peak resident memory above what the page itself took
    int same = -1;      // Sameness with HtmlToPlainText's text; -1: not looked at
    QString failure;    // the run did not end: why
};

// Times the reading it is given, and only that.
using Timer = std::function<void(const std::function<void()> &)>;

// Runs `work` in a child process: it makes its input, reads it through the timer it is given, and
// answers the Sameness of the text with HtmlToPlainText's (-1 when it did not look).
Measure InChild(const std::function<int(const Timer &)> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1, -1, u"no pipe"_qs};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(120);
        const rlimit room{8L << 30, 8L << 30};
        setrlimit(RLIMIT_AS, &room);
        double seconds = 0;
        long extra = 0;
        const int same = work([&](const std::function<void()> &read) {
            // The peak so far is the page's; from here on it is the reading's.
            QFile clear(u"/proc/self/clear_refs"_qs);
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
            clear.close();
            const long before = PeakKiB("VmRSS:");
            QElapsedTimer clock;
            clock.start();
            read();
            seconds = double(clock.nsecsElapsed()) / 1e9;
            extra = PeakKiB("VmHWM:") - before;
        });
        const QByteArray line = QByteArray::number(seconds, 'f', 6) + ' ' + QByteArray::number(qlonglong(extra))
                                + ' ' + QByteArray::number(same);
        (void)!write(fds[1], line.constData(), size_t(line.size()));
        _exit(0);
    }
    close(fds[1]);
    QByteArray answer;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, got);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Measure m;
    if (WIFSIGNALED(status)) {
        m.failure = WTERMSIG(status) == SIGALRM ? u"over 120 s"_qs
                                                : u"killed by signal "_qs + QString::number(WTERMSIG(status));
        return m;
    }
    const QList<QByteArray> parts = answer.split(' ');
    if (parts.size() != 3) {
        m.failure = u"failed (out of memory?)"_qs;
        return m;
    }
    m.seconds = parts.at(0).toDouble();
    m.extraKiB = parts.at(1).toLong();
    m.same = parts.at(2).toInt();
    return m;
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void Print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    xmlInitParser();
    // libxml2's complaints about the pages (bad UTF-8 above all) would drown the figures.
    xmlSetGenericErrorFunc(nullptr, Silent);
    xmlSetStructuredErrorFunc(nullptr, SilentStructured);
    qsizetype small = 16;
    bool show = false;
    QStringList corpusPaths;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--small" && i + 1 < args.size())
            small = args.at(++i).toLongLong();
        else if (args.at(i) == u"--show")
            show = true;
        else
            corpusPaths << args.at(i);
    }
    const qsizetype smallBytes = small << 20;
    const QList<QByteArray> corpus = ReadCorpus(corpusPaths);
    qsizetype corpusBytes = 0;
    for (const QByteArray &page : corpus)
        corpusBytes += page.size();

    Print(u"== Same text as HtmlToPlainText (pages equal / pages)"_qs);
    Print(u"candidate       mail tests    reply tests  corpus mail         corpus reply"_qs);
    Print(u"                (in brackets: the same but for empty lines at the ends)"_qs);
    for (const Candidate &c : kCandidates) {
        // Pages with the same text, and (for the mail rules) those the same but for empty lines at
        // the ends.
        const auto count = [&c](const auto &pages, const HtmlTextRules &rules, bool reply) -> QString {
            int same = 0, nearly = 0, all = 0;
            for (const auto &p : pages) {
                const QByteArray page(p);
                QString ours = Ours(page, rules), theirs = c.read(page, rules);
                if (reply) {
                    ours = ReplyTidy(ours);
                    theirs = ReplyTidy(theirs);
                }
                const int sameness = Sameness(ours, theirs);
                same += sameness == 2 ? 1 : 0;
                nearly += sameness >= 1 ? 1 : 0;
                ++all;
            }
            return QString::number(same) + (reply ? QString() : u" ("_qs + QString::number(nearly) + u')') + u'/'
                   + QString::number(all);
        };
        Print(QString::fromLatin1(c.name).leftJustified(16) + count(kMailTestPages, MailRules(), false).leftJustified(14)
              + count(kReplyTestPages, ReplyRules(), true).leftJustified(13)
              + count(corpus, MailRules(), false).leftJustified(20) + count(corpus, ReplyRules(), true));
    }

    if (show) {
        const auto escaped = [](const QString &text) {
            return QString::fromLatin1(text.toUtf8().toPercentEncoding(" <>/=!\"'&;#-:.,()"));
        };
        for (const Candidate &c : kCandidates) {
            const auto differing = [&](const auto &pages, const HtmlTextRules &rules, bool reply) {
                for (const char *p : pages) {
                    const QByteArray page(p);
                    QString ours = Ours(page, rules), theirs = c.read(page, rules);
                    if (reply) {
                        ours = ReplyTidy(ours);
                        theirs = ReplyTidy(theirs);
                    }
                    if (ours != theirs)
                        Print(QString::fromLatin1(c.name) + (reply ? u" reply: "_qs : u" mail: "_qs)
                              + escaped(QString::fromUtf8(page)) + u"\n    ours:   "_qs + escaped(ours)
                              + u"\n    theirs: "_qs + escaped(theirs));
                }
            };
            differing(kMailTestPages, MailRules(), false);
            differing(kReplyTestPages, ReplyRules(), true);
        }
    }

    Print(u"\n== Corpus: "_qs + QString::number(corpus.size()) + u" pages, "_qs + QString::number(corpusBytes)
          + u" bytes, read 20 times, mail rules"_qs);
    for (const Candidate &c : kCandidates) {
        const Measure m = InChild([&](const Timer &timed) {
            timed([&] {
                for (int round = 0; round < 20; ++round)
                    for (const QByteArray &page : corpus)
                        c.read(page, MailRules());
            });
            return -1;
        });
        Print(QString::fromLatin1(c.name).leftJustified(16) +
              (m.failure.isEmpty() ? Fixed(20.0 * double(corpusBytes) / 1e6 / m.seconds, 1) + u" MB/s"_qs
                                   : m.failure));
    }

    Print(u"\n== Hostile pages, mail rules: "_qs + QString::number(small) + u" MiB and "_qs +
          QString::number(4 * small) + u" MiB"_qs);
    Print(u"page              candidate       same text (small)  MB/s (large)  peak above page (large)  linearity"_qs);
    for (const Hostile &h : kHostile) {
        for (const Candidate &c : kCandidates) {
            Measure at[2];
            for (int k = 0; k < 2; ++k) {
                const qsizetype size = smallBytes * (k == 0 ? 1 : 4);
                at[k] = InChild([&](const Timer &timed) {
                    const QByteArray page = h.make(size);
                    QString text;
                    timed([&] { text = c.read(page, MailRules()); });
                    return k == 0 ? Sameness(Ours(page, MailRules()), text) : -1;
                });
            }
            QString line = QString::fromLatin1(h.label).leftJustified(18) +
                           QString::fromLatin1(c.name).leftJustified(16) +
                           (at[0].same < 0    ? u"-"_qs
                            : at[0].same == 2 ? u"yes"_qs
                            : at[0].same == 1 ? u"but for its ends"_qs
                                              : u"no"_qs)
                               .leftJustified(19);
            if (!at[1].failure.isEmpty()) {
                line += at[1].failure;
                if (at[0].failure.isEmpty())
                    line +=
                        u" (small: "_qs + Fixed(double(smallBytes) / 1e6 / at[0].seconds, 1) + u" MB/s)"_qs;
            } else {
                line += Fixed(4.0 * double(smallBytes) / 1e6 / at[1].seconds, 1).leftJustified(14) +
                        QString(Fixed(double(at[1].extraKiB) / 1024.0, 0) + u" MiB"_qs).leftJustified(25) +
                        (at[0].failure.isEmpty() && at[0].seconds > 0
                             ? Fixed(at[1].seconds / (4 * at[0].seconds), 2)
                             : at[0].failure);
            }
            Print(line);
        }
    }
    xmlCleanupParser();
    return 0;
}
