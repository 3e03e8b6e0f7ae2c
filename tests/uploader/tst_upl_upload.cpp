// The upload request end to end against loopback servers started here: the 24 parts as a
// standard multipart parser sees them, the reply reporting, TLS verification, redirects,
// progress and Cancel. Also the pure helpers beside it.
#include "fileutil.h"
#include "numberformat.h"
#include "opusupload.h"
#include "replypage.h"
#include "platform/platform.h"
#include "loopback.h"
#include "rinexheader.h"
#include "smalldisk.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The build passes the source root in as SOURCE_DIR. The trailing slash matters because
// Server::start and ParseRecorded append the bare script name to this string.
const QString kScripts = QStringLiteral(SOURCE_DIR "/tests/uploader/");

// The interpreter itself: version-manager shims on PATH can take seconds per start.
QString Python()
{
    // The function-local static runs the probe on the first call and keeps its answer for the life
    // of the process. That matters here because a Server start and a ParseRecorded call each ask
    // for the interpreter, and the probe costs a whole interpreter start.
    static const QString exe = [] {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // An empty result means there is no python3 on PATH. It is passed on as it is, and
        // initTestCase turns it into one clear failure before any test tries to start a server.
        if (onPath.isEmpty())
            return onPath;
        QProcess p;
        p.start(onPath, {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
        // A probe that does not start, runs over the 60 seconds or exits with an error is not
        // fatal: the name found on PATH still serves, perhaps with a slower start.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return onPath;
        const QString real = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        // Python can leave sys.executable empty when it cannot tell its own path, so blank output
        // also falls back to the name found on PATH.
        return real.isEmpty() ? onPath : real;
    }();
    return exe;
}

// One loopback server process; killed when it goes out of scope.
class Server {
public:
    // Starts the script and learns its port from the first line it prints on standard output, so
    // no fixed port has to be free and the caller can connect as soon as this returns true. It
    // returns false if the process does not start, stays silent or prints no positive number. A
    // process left running by such a failure is ended by the destructor.
    bool start(const QStringList &args)
    {
        m_proc.setProgram(Python());
        m_proc.setArguments(QStringList{kScripts + u"upload_server.py"_qs} + args);
        // The script's error output goes straight to the test's own, where a Python traceback can
        // be read. Standard output stays separate and holds the port line that is parsed below.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return false;
        // Data can arrive in pieces, so the loop goes on until a whole line is buffered; reading
        // earlier could turn half a port number into a valid but wrong one. canReadLine comes
        // first so that a line already buffered is not waited for. The 10 seconds apply to each
        // wait, not to the whole loop.
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(10000))
                return false;
        // toInt gives 0 for text that is not a number, so the check that follows covers both a
        // garbled line and a port of 0.
        m_port = m_proc.readLine().trimmed().toInt();
        return m_port > 0;
    }
    // Meaningful only after start has returned true, because the port is 0 until then. The path is
    // the same as that of the real endpoint, which is why the tests can compare the recorded
    // request line with it. Only the TLS test passes another scheme.
    QString url(const QString &scheme = u"http"_qs) const
    {
        return scheme + u"://127.0.0.1:"_qs + QString::number(m_port) + u"/OPUS-cgi/OPUS/Upload/Opusup.prl"_qs;
    }
    ~Server()
    {
        // The wait after kill lets the process really end before the QProcess member is destroyed.
        // It also means that a test which returns early from a failed check leaves no server
        // behind, whatever delay that server was in.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

private:
    QProcess m_proc;
    // 0 stands for no port known yet; start replaces it with the number the script printed.
    int m_port = 0;
};

// The recorded request as Python's e-mail parser reads it.
QJsonObject ParseRecorded(const QString &record)
{
    // Hands the recorded request to a separate script that prints its findings as JSON, so the
    // form is judged by a parser that shares no code with the uploader. A missing record, a failed
    // script or output that is not a JSON object all give an empty object, which callers notice by
    // isEmpty or by the number of parts.
    QProcess p;
    p.start(Python(), {kScripts + u"parse_multipart.py"_qs, record});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}


// The file part's bytes of a recorded request.
QByteArray RecordedFilePart(const QString &record);

// Bytes that would trip a careless multipart writer or reader.
QByteArray AwkwardBytes()
{
    // The result is 9,210 bytes: 256 for each possible byte value, among them NUL, CR and LF, then
    // 64 that imitate a boundary and a part header, then 8,890 of numbers and blanks. A writer
    // that treats the file as text, stops at NUL or ends the part at the imitation boundary
    // changes these bytes, and the comparison with the recorded part shows it.
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    b += "\r\n--boundary\r\n\r\n--\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n";
    for (int i = 0; i < 2000; ++i)
        b += QByteArray::number(i) + ' ';
    // The numbers make the tail different at each position, so lost, repeated or reordered blocks
    // show up in a comparison, which a run of one letter would hide.
    return b;
}

QJsonObject ParseRecorded(const QString &record);

QByteArray RecordedFilePart(const QString &record)
{
    // A request that could not be parsed gives an empty object here, hence an empty array, and
    // ends in the size check below rather than in an error of its own.
    const QJsonArray parts = ParseRecorded(record).value(u"parts"_qs).toArray();
    // An incomplete form yields a readable marker instead of bytes. The caller's QCOMPARE then
    // fails with that text, and the fixed index used next cannot run past the end of the array.
    if (parts.size() != 24)
        return QByteArray("(no whole form recorded)");
    // Index 11 counts from zero and is the place of the uploadfile part in the list
    // formPartsOnTheWire expects. The two belong together: a part added or removed before it moves
    // this index, and one added anywhere changes the 24 above. The bytes travel as base64 because
    // JSON strings cannot hold arbitrary binary data.
    return QByteArray::fromBase64(parts.at(11).toObject().value(u"data"_qs).toString().toLatin1());
}

// The page the script sends unless told otherwise, compared byte for byte with
// UploadResult::reply, so a change here needs the same change in upload_server.py. The runs of
// blanks and the line end between title and body are there on purpose: they must survive in the
// saved reply but collapse in the logged text.
const QByteArray kPage = "<html><head><title>OPUS</title></head>\n<body><h1>Upload   successful</h1>\n"
                         "<p>Your file   was received.</p></body></html>\n";

} // namespace

// Most network tests take the same path: start a Server in the mode wanted, point
// QUORVEL_UPLOAD_URL at it, write a small observation file, call SubmitUpload and compare the
// result, the log lines, the status lines and often what the server recorded. A slot ending in
// _data fills the table whose rows the slot of the same name then runs through. The tests share
// the temporary folder and the process environment, so cleanup resets the variables between rows,
// and tests that look at a request record remove a stale one first or use a name of their own.
class TestUplUpload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void combinedStationList_data();
    void combinedStationList();
    void htmlLogFileName_data();
    void htmlLogFileName();
    void contentType_data();
    void contentType();
    void progressText_data();
    void progressText();
    void replyLogText_data();
    void replyLogText();
    void replyPageFailure_data();
    void replyPageFailure();
    void acceptedLine_data();
    void acceptedLine();
    void endpoint();
    void logFileBlock();
    void testModeSendsNothing();
    void missingFileThrows();
    void formPartsOnTheWire_data();
    void formPartsOnTheWire();
    void replyLogged();
    void replySavedAsHtml_data();
    void replySavedAsHtml();
    void replySaveFails_data();
    void replySaveFails();
    void replyOnFullDisk();
    void fileChangedWhileSent_data();
    void fileChangedWhileSent();
    void fileGrownBeforeUploadSentWhole();
    void redirectStatuses_data();
    void redirectStatuses();
    void liveServiceAnswer();
    void liveServiceResultsPage_data();
    void liveServiceResultsPage();
    void tricklingReplyEnds();
    void replyWaitText_data();
    void replyWaitText();
    void replyLimits_data();
    void replyLimits();
    void hugeReplyKeptInPart();
    void userNoProxyHonoured_data();
    void userNoProxyHonoured();
    void tlsSelfSignedRefused();
    void redirects_data();
    void redirects();
    void takenWithoutResultsAddress_data();
    void takenWithoutResultsAddress();
    void slowReplyProgress_data();
    void slowReplyProgress();
    void cancelWhileAnswering_data();
    void cancelWhileAnswering();
    void cancelDuringSend();
    void failuresLeaveEarlierReply_data();
    void failuresLeaveEarlierReply();
    void uploadProgress();
    void uploadProgressText_data();
    void uploadProgressText();
    void transferRate_data();
    void transferRate();

private:
    // Gives a complete form for the file; tests then overwrite just the fields they are about.
    UploadForm form(const QString &file) const;
    // One folder for the whole run, removed with the test object. Files of earlier rows are still
    // there, so a check that something does not exist needs a name no other test writes.
    QTemporaryDir m_tmp;
};

// A failed check here stops the whole suite, so the later tests may rely on a usable folder, a
// found interpreter and the number format set below.
void TestUplUpload::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY2(!Python().isEmpty(), "python3 is needed for the loopback servers");
    // Many expected texts contain numbers such as 1,000,000 and 25.0, so the separators are fixed
    // instead of following the machine's locale. cleanup does not set them again: a test that
    // changes them has to put them back itself, as progressText does.
    SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

// Qt Test calls this after each row, also when a check failed and the test returned early. Without
// it a 3 second stall limit or a 2 second reply limit would carry over into later tests and end
// their transfers too soon.
void TestUplUpload::cleanup()
{
    qunsetenv("QUORVEL_UPLOAD_URL");
    qunsetenv("QUORVEL_STALL_SECONDS");
    qunsetenv("QUORVEL_REPLY_LIMIT_SECONDS");
    qunsetenv("QUORVEL_REPLY_LIMIT_BYTES");
    // -1 switches the artificial disk-full limit off. replySaveFails does this itself as well, but
    // may return early before it gets there.
    platform::SetWriteLimitForTesting(-1);
}

UploadForm TestUplUpload::form(const QString &file) const
{
    // The station lists are in lower case and the antenna has inner blanks on purpose: the first
    // shows that CombinedStationList changes the case, the second that padding inside the value is
    // kept. extended and opusStatic are both on, so a test of the other choice has to switch them
    // off.
    UploadForm f;
    f.fileName = file;
    f.eMail = u"surveyor@example.com"_qs;
    f.extended = true;
    f.projectID = u"PRJ-1"_qs;
    f.antenna = u"TRM57971.00     NONE"_qs;
    f.height = u"1.5000"_qs;
    f.incCORS = u"abcd,efgh"_qs;
    f.excCORS = u"ijkl"_qs;
    f.opusStatic = true;
    return f;
}

void TestUplUpload::combinedStationList_data()
{
    QTest::addColumn<QString>("inc");
    QTest::addColumn<QString>("exc");
    QTest::addColumn<QString>("expected");
    // Traced: commas become blanks, letters become capitals and an excluded station gets a hyphen,
    // so abcd,efgh with ijkl excluded gives ABCD EFGH -IJKL.
    QTest::newRow("upper_cased_and_hyphened") << u"abcd,efgh"_qs << u"ijkl"_qs << u"ABCD EFGH -IJKL"_qs;
    QTest::newRow("blank_after_comma_kept") << u"ABCD, EFGH"_qs << u" "_qs << u"ABCD  EFGH - "_qs;
    // A blank exclude list is not the same as an empty one: the blank counts as a name and gets
    // its hyphen, giving a hyphen and a blank. The front of the joined text is trimmed but its end
    // is not, so that last blank stays.
    QTest::newRow("both_blank") << u" "_qs << u" "_qs << u"- "_qs;
    QTest::newRow("blank_include_trimmed_away") << u" "_qs << u"IJKL"_qs << u"-IJKL"_qs;
    QTest::newRow("two_excludes") << u" "_qs << u"ijkl,mnop"_qs << u"-IJKL -MNOP"_qs;
    // With nothing in either list not even a hyphen appears, in contrast to the rows with a blank
    // exclude list.
    QTest::newRow("both_empty") << QString() << QString() << QString();
}

void TestUplUpload::combinedStationList()
{
    QFETCH(QString, inc);
    QFETCH(QString, exc);
    QFETCH(QString, expected);
    QCOMPARE(CombinedStationList(inc, exc), expected);
}

void TestUplUpload::htmlLogFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("html");
    // The result stands in the same folder under the same base name; 18o is simply the text after
    // the last dot and gives way to html.
    QTest::newRow("extension_replaced") << u"/data/site2480.18o"_qs << u"/data/site2480.html"_qs;
    QTest::newRow("no_extension_appended") << u"/data/site2480"_qs << u"/data/site2480.html"_qs;
    QTest::newRow("last_dot_only") << u"/data/a.b.18o"_qs << u"/data/a.b.html"_qs;
    // Here the last dot of the whole path belongs to the folder. Cutting there would give
    // /data.html, a file in another folder, so the dot has to be looked for in the file name
    // alone.
    QTest::newRow("dot_in_folder_only") << u"/data.v2/site"_qs << u"/data.v2/site.html"_qs;
}

void TestUplUpload::htmlLogFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, html);
    QCOMPARE(HtmlLogFileName(file), html);
}

void TestUplUpload::contentType_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    // An extension without a known type falls back to plain binary, as does a name without any
    // extension. This is the type formPartsOnTheWire expects for its observation files.
    QTest::newRow("rinex_unknown") << u"a.18o"_qs << u"application/octet-stream"_qs;
    QTest::newRow("no_extension") << u"obs"_qs << u"application/octet-stream"_qs;
    // The capitals show that the extension is compared without regard to case.
    QTest::newRow("zip") << u"a.ZIP"_qs << u"application/zip"_qs;
    QTest::newRow("text") << u"a.txt"_qs << u"text/plain"_qs;
    // Only the last extension counts: the file is treated as compressed data, whatever 18d would
    // mean by itself.
    QTest::newRow("compressed_rinex") << u"a.18d.Z"_qs << u"application/x-compress"_qs;
}

void TestUplUpload::contentType()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QCOMPARE(ContentTypeForFile(file), type);
}

void TestUplUpload::progressText_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<QString>("text");
    // 42,500 of 85,000 bytes is exactly one half; the one decimal is shown even when it is zero.
    QTest::newRow("half") << qint64(85000) << qint64(42500) << u" downloaded 50.0% from server"_qs;
    QTest::newRow("one_decimal") << qint64(3) << qint64(1) << u" downloaded 33.3% from server"_qs;
    QTest::newRow("all") << qint64(10) << qint64(10) << u" downloaded 100.0% from server"_qs;
    // With a length of zero there is nothing to take a percentage of, so the text counts bytes
    // instead. The count has no thousands separators although the number format defines one.
    QTest::newRow("length_unknown") << qint64(0) << qint64(1234567) << u" downloading ... 1234567 bytes."_qs;
    // A negative length is treated like zero, not used as a divisor.
    QTest::newRow("length_negative") << qint64(-1) << qint64(5) << u" downloading ... 5 bytes."_qs;
}

void TestUplUpload::progressText()
{
    QFETCH(qint64, length);
    QFETCH(qint64, read);
    QFETCH(QString, text);
    QCOMPARE(ProgressText(length, read), text);
    // The user's decimal separator, never digit grouping.
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.')});
    // The text is fetched under the other format and the usual one is restored before anything is
    // compared. A failed QCOMPARE returns at once and would otherwise leave the decimal comma in
    // place for all later tests.
    const QString comma = ProgressText(length, read);
    SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    // When the length is known the one dot in the text is the decimal one, so replacing dots gives
    // the expected text: 50.0% becomes 50,0%. The text without a length has dots that are
    // punctuation and no decimals, so it must come out unchanged.
    QCOMPARE(comma, length > 0 ? QString(text).replace(QLatin1Char('.'), QLatin1Char(',')) : text);
}

void TestUplUpload::replyLogText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    // The frame is fixed: a heading line, the text, three dots and two closing hyphens. The dots
    // follow even when nothing was left out, so they do not tell whether the reply was cut.
    QTest::newRow("short_plain_whole") << QByteArray("all fine") << u"-- Returned from server: \r\nall fine...\r\n--"_qs;
    QTest::newRow("empty") << QByteArray() << u"-- Returned from server: \r\n...\r\n--"_qs;
    // In a page only the elements break lines; its own line ends are blanks.
    QTest::newRow("page_line_ends_are_blanks")
        << QByteArray("<p>one\ntwo</p>\n\n   <p><b>three</b>") << u"-- Returned from server: \r\none two\r\nthree...\r\n--"_qs;
    // Four breaks would make three empty lines; a run is folded into a single one, so a and b end
    // up with one empty line between them.
    QTest::newRow("breaks_make_empty_lines_folded")
        << QByteArray("a<br><br><br/><br>b") << u"-- Returned from server: \r\na\r\n\r\nb...\r\n--"_qs;
    // Without any tags the text's own line ends count. Empty lines at the start and end go, the
    // run in the middle becomes one empty line, and the differing line ends all come out as CR LF.
    QTest::newRow("plain_text_keeps_lines_folds_blank_runs")
        << QByteArray("\n one  \r\n\n\n\ntwo\n\n") << u"-- Returned from server: \r\none\r\n\r\ntwo...\r\n--"_qs;
    QTest::newRow("blanks_collapsed_in_a_line") << QByteArray("say  \"a   b\"  now")
                                                << u"-- Returned from server: \r\nsay \"a b\" now...\r\n--"_qs;
    // The tags stood between the words: "Upload SuccessfulUpload successfulYour file".
    QTest::newRow("block_elements_become_lines")
        << QByteArray("<html><head><title>OPUS</title></head><body><h2>Upload Successful</h2>Upload successful<br>"
                      "Your file <b>stat2480.18o</b> was received.<div>Queue position 3</div></body></html>")
        << u"-- Returned from server: \r\nOPUS\r\nUpload Successful\r\nUpload successful\r\nYour file stat2480.18o "
           u"was received.\r\nQueue position 3...\r\n--"_qs;
    // A cell ends in a blank and a row in a line end, so label and value stay together on one line
    // instead of running into each other.
    QTest::newRow("cells_separated_rows_lines")
        << QByteArray("<table><tr><td>ANTENNA</td><td>TRM57971.00 NONE</td></tr><tr><th>HEIGHT</th><td>1.5</td></tr></table>")
        << u"-- Returned from server: \r\nANTENNA TRM57971.00 NONE\r\nHEIGHT 1.5...\r\n--"_qs;
    // Both numeric forms, decimal 233 and hexadecimal E9, give the same letter. The decoded angle
    // brackets around b stay visible as text, so decoding must not come before the tags are taken
    // out. A name that is not known, and a lone ampersand, stay as they were written.
    QTest::newRow("entities_decoded")
        << QByteArray("Fish &amp; chips &lt;b&gt; &quot;q&quot; &#233;&#xE9;&nbsp;x &bogus; a & b")
        << u"-- Returned from server: \r\nFish & chips <b> \"q\" \u00e9\u00e9 x &bogus; a & b...\r\n--"_qs;
    // The paragraph tags inside the script and the comment must not count as page text or as line
    // breaks: the whole stretch is skipped up to its end tag or end mark.
    QTest::newRow("script_style_comment_left_out")
        << QByteArray("<script>var a = '<p>x</p>';</script><style>p { color: red }</style><!-- <p>hidden</p> -->shown")
        << u"-- Returned from server: \r\nshown...\r\n--"_qs;
    // A less-than sign followed by a blank or a digit does not open a tag. Taken as one, it would
    // swallow the rest of the text while looking for its end.
    QTest::newRow("lone_less_than_is_text") << QByteArray("1 < 2 and 3 <4")
                                            << u"-- Returned from server: \r\n1 < 2 and 3 <4...\r\n--"_qs;
    // The literal is split before the e because a hexadecimal escape in C++ takes in all the hex
    // digits that follow; without the split the e would become part of the escape.
    QTest::newRow("utf8_decoded") << QByteArray("Gr\xc3\xbc\xc3\x9f""e") << u"-- Returned from server: \r\nGr\u00fc\u00dfe...\r\n--"_qs;
    // C0 controls were dropped, but DEL, C1 controls and bidi overrides came through as they were.
    QTest::newRow("del_c1_and_bidi_shown_as_escapes")
        << QByteArray("a\x7f" "b\xc2\x9b" "c\xe2\x80\xae" "d")
        << u"-- Returned from server: \r\na\\x7Fb\\x9Bc\\u202Ed...\r\n--"_qs;
    // The limit is 1,000 characters: of 1,500 letters the first 1,000 are logged and the frame
    // comes on top of that.
    QTest::newRow("first_1000_characters") << QByteArray(1500, 'y')
                                           << u"-- Returned from server: \r\n"_qs + QString(1000, QLatin1Char('y'))
                                                  + u"...\r\n--"_qs;
}

void TestUplUpload::replyLogText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QCOMPARE(ReplyLogText(reply), text);
}

void TestUplUpload::replyPageFailure_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("words"); // empty: the page does not say the upload failed
    // The ordinary page has a title and a heading, and neither holds a word of failure, so the
    // result is the empty string.
    QTest::newRow("success") << kPage << QString();
    QTest::newRow("title_says_failed")
        << QByteArray("<html><head><title>OPUS Upload  Failed</title></head><body><h1>Sorry</h1></body></html>")
        << u"OPUS Upload Failed"_qs;
    // The harmless title and first heading are passed over and the search goes on to the third
    // level heading. Its tag is in capitals and has an attribute, and the italics inside it are
    // dropped from the words returned.
    QTest::newRow("heading_says_error")
        << QByteArray("<title>OPUS</title><h1>Upload</h1><H3 class=x>ERROR: file <i>x.18o</i> is not RINEX</H3>")
        << u"ERROR: file x.18o is not RINEX"_qs;
    // The title wins even though the heading stands first in the page and would match too.
    QTest::newRow("title_before_heading")
        << QByteArray("<h2>Error</h2><title>Upload failure</title>") << u"Upload failure"_qs;
    // Only the title and the headings count: the text may well mention errors.
    QTest::newRow("body_words_do_not_count")
        << QByteArray("<title>OPUS</title><p>If an error occurs, you will be told by e-mail.</p>") << QString();
    // Plain text has neither a title nor a heading, so the words upload failed in it do not count
    // as a failure.
    QTest::newRow("plain_text") << QByteArray("upload failed") << QString();
}

void TestUplUpload::replyPageFailure()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, words);
    QCOMPARE(ReplyPageFailure(page), words);
}

void TestUplUpload::acceptedLine_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("line"); // empty: nothing said
    // Traced: a plus sign decodes to a blank, the two file names are equal so no conversion is
    // mentioned, and YES for bigout becomes extended output. The e-mail address and the empty sp
    // value are in the address but do not appear in the line.
    QTest::newRow("live_service")
        << u"https://www.ngs.noaa.gov/OPUS-cgi/OPUS/Upload/uploadResults.jsp?upload=stat2480.18o&rnxf=stat2480.18o"
           u"&ant=TRM57971.00+NONE&antheight=1.5000&email=me%40example.org&processor=S&queue=3&sp=&bigout=YES"_qs
        << u">> OPUS accepted stat2480.18o: antenna TRM57971.00 NONE, height 1.5000 m, processor S, "
           u"queue position 3, extended output"_qs;
    // The address may be relative. Here the file uploaded and the one processed have different
    // names, hence the words converted to; the four encoded blanks inside the antenna name are
    // kept as they are. Height, processor and queue are absent from the address and so from the
    // line.
    QTest::newRow("relative_converted_standard")
        << u"uploadResults.jsp?upload=stat2480.18d.gz&rnxf=stat2480.18o&ant=ASH701945C_M%20%20%20%20SCIS&bigout=NO"_qs
        << u">> OPUS accepted stat2480.18d.gz: converted to stat2480.18o, antenna ASH701945C_M    SCIS, "
           u"standard output"_qs;
    // Missing keys are left out, an unknown output value too: nothing guessed.
    QTest::newRow("queue_only_name_from_file")
        << u"uploadResults.jsp?queue=12&bigout=MAYBE"_qs << u">> OPUS accepted site.18o: queue position 12"_qs;
    // A hostile address: decoded as it came, it forged a line and put raw ESC, NUL and BEL into the log.
    QTest::newRow("controls_in_the_address_shown_as_escapes")
        << u"uploadResults.jsp?upload=x.18o%0D%0A%3E%3E%20OPUS%20accepted%20fake.18o&ant=%1B%5B31mRED%00%07&queue=3"_qs
        << u">> OPUS accepted x.18o\\x0D\\x0A>> OPUS accepted fake.18o: antenna \\x1B[31mRED\\x00\\x07, "
           u"queue position 3"_qs;
    // An address without a query gives no line at all, so a redirect to an ordinary page is not
    // reported as an acceptance.
    QTest::newRow("no_results_query") << u"https://www.ngs.noaa.gov/OPUS-cgi/OPUS/Upload/Opusup.prl"_qs << QString();
    QTest::newRow("other_query") << u"https://example.org/page?x=1"_qs << QString();
}

void TestUplUpload::acceptedLine()
{
    QFETCH(QString, url);
    QFETCH(QString, line);
    // The second argument supplies the name when the address has no upload key: with queue=12
    // alone, /data/site.18o gives site.18o, without its folder.
    QCOMPARE(AcceptedLine(ParseResultsAddress(url), u"/data/site.18o"_qs), line);
}

void TestUplUpload::endpoint()
{
    // The variable may be set in the shell that starts the tests, so it is removed before the
    // built-in address is looked at.
    qunsetenv("QUORVEL_UPLOAD_URL");
    QCOMPARE(UploadUrl(), u"https://www.ngs.noaa.gov/OPUS-cgi/OPUS/Upload/Opusup.prl"_qs);
    QCOMPARE(UploadHost(), u"www.ngs.noaa.gov"_qs);
    qputenv("QUORVEL_UPLOAD_URL", "");
    QCOMPARE(UploadHost(), u"www.ngs.noaa.gov"_qs); // set but empty: the real endpoint
    qputenv("QUORVEL_UPLOAD_URL", "http://127.0.0.1:8123/x/y.prl");
    QCOMPARE(UploadUrl(), u"http://127.0.0.1:8123/x/y.prl"_qs);
    QCOMPARE(UploadHost(), u"127.0.0.1"_qs);
    // The form names the host it goes to, so part 10 has to follow the overridden address as well.
    // It holds the bare host without the port.
    const QList<FormPart> parts = FormParts(form(u"/d/a.18o"_qs));
    QCOMPARE(parts.at(10).name, u"theHost1"_qs);
    QCOMPARE(parts.at(10).value, u"127.0.0.1"_qs);
}

// Checks how the block is split up: the heading and the file name go to the log, while address,
// project, antenna, height and the two choices go to the debug output. The 180 minutes are passed
// in by the caller and printed with two decimals.
void TestUplUpload::logFileBlock()
{
    RecordingReporter rec;
    UploadForm f = form(u"/d/a.18o"_qs);
    // Switched off so that the block shows both answers, N for extended and Y for static.
    f.extended = false;
    LogFileBlock(rec.reporter(), f, 180.0);
    QCOMPARE(rec.logs, QStringList({u"-Submit----:-----------"_qs, u"   Process /d/a.18o"_qs}));
    QCOMPARE(rec.debugs, QStringList({u"     EMail 'surveyor@example.com'"_qs, u"  Extended N"_qs,
                                      u"   Project 'PRJ-1'"_qs, u"   Antenna 'TRM57971.00     NONE'"_qs,
                                      u"    Height '1.5000'"_qs, u"    Static Y 180.00 minutes"_qs}));
}

void TestUplUpload::testModeSendsNothing()
{
    // The URL points nowhere reachable: test mode must not even try.
    qputenv("QUORVEL_UPLOAD_URL", "http://127.0.0.1:1/none");
    RecordingReporter rec;
    const QString file = m_tmp.filePath(u"test-mode.18o"_qs);
    UploadOptions options;
    options.testMode = true;
    options.saveLogFile = true;
    // The file was never created, so test mode has to finish before the file is needed.
    // missingFileThrows shows what the same situation leads to in a real upload.
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    // The complete log is this one line. No status line, no sent flag and no reply file may
    // appear, although saving the reply was asked for.
    QCOMPARE(rec.logs, QStringList({u"*** TEST MODE ***  Filename: '"_qs + file + u"' would be submitted."_qs}));
    QVERIFY(rec.statuses.isEmpty());
    QVERIFY(!Sent(r));
    QVERIFY(!r.logFileSaved);
    QVERIFY(!QFile::exists(HtmlLogFileName(file)));
}

void TestUplUpload::missingFileThrows()
{
    Server server;
    const QString record = m_tmp.filePath(u"missing.req"_qs);
    // A working server listens here on purpose. If anything were sent it would be recorded, so the
    // missing record at the end proves that the file is looked for before the connection is made.
    QVERIFY(server.start({u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    RecordingReporter rec;
    const QString file = m_tmp.filePath(u"no-such-file.18o"_qs);
    bool thrown = false;
    // The flag is needed because a call that returns normally would pass silently. The exception
    // has to name the file, so that the message is of use when many files are queued.
    try {
        SubmitUpload(form(file), {}, rec.reporter(), {});
    } catch (const SubmitError &e) {
        thrown = true;
        QVERIFY(QString::fromStdString(e.what()).contains(file));
    }
    QVERIFY(thrown);
    // The error travels in the exception alone; whoever catches it decides what to log.
    QVERIFY(rec.logs.isEmpty());
    QVERIFY(!QFile::exists(record)); // nothing was sent
}

void TestUplUpload::formPartsOnTheWire_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("isStatic");
    QTest::addColumn<QString>("inc");
    QTest::addColumn<QString>("exc");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("fileName"); // base name of the observation file
    // The first two rows together use both values of extend_code and of opusOption, and the lists
    // once filled and once blank.
    QTest::newRow("extended_static_lists") << true << true << u"abcd,efgh"_qs << u"ijkl"_qs << u"PRJ-1"_qs
                                           << u"site2480.18o"_qs;
    QTest::newRow("standard_rapid_blank_lists_no_project") << false << false << u" "_qs << u" "_qs << QString()
                                                           << u"SITE0010.21O"_qs;
    // Umlauts in the project and in the file name: both have to arrive as UTF-8, in a part's value
    // and in the header of the file part.
    QTest::newRow("non_ascii_values_in_utf8") << true << false << u" "_qs << u"ijkl"_qs << u"Vermessung \u00c4\u00df"_qs
                                              << u"b\u00fcro.18o"_qs;
}

void TestUplUpload::formPartsOnTheWire()
{
    QFETCH(bool, extended);
    QFETCH(bool, isStatic);
    QFETCH(QString, inc);
    QFETCH(QString, exc);
    QFETCH(QString, project);
    QFETCH(QString, fileName);

    Server server;
    const QString record = m_tmp.filePath(u"wire.req"_qs);
    // The rows share one record path. Without the removal, a row whose request never arrived could
    // be checked against the record of the row before.
    QFile::remove(record);
    QVERIFY(server.start({u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());

    const QString file = m_tmp.filePath(fileName);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    UploadForm f = form(file);
    f.extended = extended;
    f.opusStatic = isStatic;
    f.incCORS = inc;
    f.excCORS = exc;
    f.projectID = project;
    // Six blanks stand inside this antenna name. They have to arrive unchanged, because the
    // expected list compares the whole value.
    f.antenna = u"ASH700936E      SNOW"_qs;

    RecordingReporter rec;
    const UploadResult r = SubmitUpload(f, {}, rec.reporter(), {});
    // Comes before the check of Sent so that a failed transfer is reported with the reason the
    // uploader gives instead of a bare false.
    QVERIFY2(r.outcome != UploadOutcome::PostFailed, qPrintable(r.postError));
    QVERIFY(Sent(r));

    // The record is read without waiting, which relies on the server having written it before it
    // answered.
    const QJsonObject req = ParseRecorded(record);
    QVERIFY2(!req.isEmpty(), "the recorded request did not parse");
    QCOMPARE(req.value(u"request_line"_qs).toString(), u"POST /OPUS-cgi/OPUS/Upload/Opusup.prl HTTP/1.1"_qs);
    QVERIFY(req.value(u"content_type"_qs).toString().startsWith(u"multipart/form-data; boundary="_qs));
    QVERIFY(req.value(u"multipart"_qs).toBool());
    // Python's parser notes irregularities in a message instead of refusing it. Zero defects means
    // that boundaries and headers were well formed, not merely that the parts could be guessed.
    QCOMPARE(req.value(u"defects"_qs).toInt(), 0);

    const QString one = QStringLiteral("1"), two = QStringLiteral("2"), zero = QStringLiteral("0");
    // The order is part of what is checked: parts and entries are compared index by index. The
    // empty value beside uploadfile is a mere placeholder, since that part is compared with the
    // file's bytes instead.
    const QList<QPair<QString, QString>> expected = {
        {u"selectList1"_qs, CombinedStationList(inc, exc)},
        {u"extend_code"_qs, extended ? two : one},
        {u"xml_code"_qs, zero},
        {u"set_profile"_qs, zero},
        {u"delete_profile"_qs, zero},
        {u"share"_qs, two},
        {u"submit_database"_qs, two},
        {u"opusOption"_qs, isStatic ? two : one},
        {u"geoid_model"_qs, QString()},
        {u"seqnum"_qs, u"OP1485293020276"_qs},
        {u"theHost1"_qs, u"127.0.0.1"_qs},
        {u"uploadfile"_qs, QString()},
        {u"ant_type"_qs, u"ASH700936E      SNOW"_qs},
        {u"height"_qs, u"1.5000"_qs},
        {u"email_address"_qs, u"surveyor@example.com"_qs},
        {u"SolutionFormat"_qs, two},
        {u"selectList"_qs, inc},
        {u"excludeList"_qs, exc},
        {u"state_plane"_qs, zero},
        {u"project_name"_qs, project},
        {u"MyProfile"_qs, zero},
        {u"sharedOption"_qs, two},
        {u"dump_app_trace"_qs, u"false"_qs},
        {u"db_debug"_qs, u"false"_qs},
    };
    const QJsonArray parts = req.value(u"parts"_qs).toArray();
    // Has to come before the loop, which uses the index of a received part to look into the
    // expected list.
    QCOMPARE(parts.size(), expected.size());
    for (int i = 0; i < parts.size(); ++i) {
        const QJsonObject p = parts.at(i).toObject();
        const QByteArray data = QByteArray::fromBase64(p.value(u"data"_qs).toString().toLatin1());
        QCOMPARE(p.value(u"name"_qs).toString(), expected.at(i).first);
        QCOMPARE(p.value(u"disposition"_qs).toString(), u"form-data"_qs);
        // The file part alone carries a file name and a type. The name is the base name: the
        // folder on the user's machine must not appear in the form. The type is the binary
        // fallback for these extensions.
        if (expected.at(i).first == u"uploadfile"_qs) {
            QCOMPARE(p.value(u"filename"_qs).toString(), fileName);
            QCOMPARE(p.value(u"content_type"_qs).toString(), u"application/octet-stream"_qs);
            QCOMPARE(data, bytes);
        } else {
            QVERIFY2(p.value(u"content_type"_qs).isNull(), qPrintable(expected.at(i).first)); // no type of its own
            QVERIFY(p.value(u"filename"_qs).isNull());
            QCOMPARE(QString::fromUtf8(data), expected.at(i).second);
        }
    }
}

void TestUplUpload::replyLogged()
{
    Server server;
    QVERIFY(server.start({}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"logged.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    int idleCalls = 0;
    UploadHooks hooks;
    // The idle hook is how the program's window stays alive during a transfer that runs on the
    // same thread, so it has to be called even for a tiny file.
    hooks.idle = [&] { ++idleCalls; };
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), hooks);
    QCOMPARE(r.reply, kPage);
    // The whole log in order. The reply's last full stop and the three dots of the frame together
    // make four dots, and the page's extra blanks have collapsed. No option to save the reply is
    // set, so its text is logged here instead of a pointer to a file.
    QCOMPARE(rec.logs,
             QStringList({u" request completed."_qs,
                          u"-- Returned from server: \r\nOPUS\r\nUpload successful\r\nYour file was received....\r\n--"_qs,
                          u">> Submission is complete: "_qs + file}));
    QCOMPARE(rec.statuses.last(), u"Submission is complete: "_qs + file);
    QVERIFY(rec.statuses.contains(u" downloaded 100.0% from server"_qs));
    QVERIFY(idleCalls > 0); // the window gets its turn during the transfer
    QVERIFY(!r.logFileSaved);
    QVERIFY(!QFile::exists(HtmlLogFileName(file)));
}

void TestUplUpload::replySavedAsHtml_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("content");
    // The saved file is compared with the page as sent, runs of blanks included: the clean-up for
    // the log must not touch it.
    QTest::newRow("page") << u"reply"_qs << kPage;
    // Nothing arrived: nothing is written, an earlier reply stays.
    QTest::newRow("zero_byte_reply_not_written") << u"empty"_qs << QByteArray();
}

void TestUplUpload::replySavedAsHtml()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, content);
    Server server;
    QVERIFY(server.start({u"--mode"_qs, mode}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"saved-"_qs + mode + u".18o"_qs);
    const QString html = m_tmp.filePath(u"saved-"_qs + mode + u".html"_qs);
    QVERIFY(WriteAll(file, "obs"));
    // An older reply is put in place so that both outcomes can be told apart: a real reply
    // replaces it, an empty one leaves it alone.
    QVERIFY(WriteAll(html, "an older reply, to be replaced"));
    RecordingReporter rec;
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    QCOMPARE(r.logFileName, html);
    // An empty reply is no failure of the upload. The submission still counts as complete and the
    // log explains why there is no new file, but logFileSaved stays false.
    if (content.isEmpty()) {
        QVERIFY(!r.logFileSaved);
        QCOMPARE(ReadAll(html), QByteArray("an older reply, to be replaced"));
        QCOMPARE(rec.logs, QStringList({u" request completed."_qs,
                                        u" The server's reply was empty: no HTML log file written."_qs,
                                        u">> Submission is complete: "_qs + file}));
        return;
    }
    QVERIFY(r.logFileSaved);
    QCOMPARE(ReadAll(html), content);
    // With the reply saved, the log points to the file and does not repeat the reply's text.
    QCOMPARE(rec.logs, QStringList({u" request completed."_qs,
                                    u" See HTML log file "_qs + html + u" for full returned message from server."_qs,
                                    u">> Submission is complete: "_qs + file}));
    // Written under another name and renamed: no temporary file is left beside it.
    QCOMPARE(QDir(m_tmp.path()).entryList({u"saved-"_qs + mode + u"*"_qs}, QDir::Files | QDir::Hidden).size(), 2);
}

void TestUplUpload::replySaveFails_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason"); // the system's words; empty: any, as long as there are some
    QTest::newRow("folder_where_the_file_goes") << u"folder"_qs << QString();
    QTest::newRow("reply_folder_read_only") << u"readonly"_qs << u"the folder is read-only"_qs;
    QTest::newRow("earlier_reply_read_only") << u"readonlyfile"_qs << u"the file is read-only"_qs;
    // The write that fills the disk is cut and the next fails, as on a full disk.
    QTest::newRow("disk_full_after_10_bytes") << u"full"_qs << u"No space left on device"_qs;
}

void TestUplUpload::replySaveFails()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    Server server;
    QVERIFY(server.start({}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    // Each obstacle gets a folder of its own, so taking away write permission or counting the
    // files at the end does not involve other tests.
    const QString folder = m_tmp.filePath(u"blocked-"_qs + obstacle);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/blocked.18o"_qs;
    const QString html = folder + u"/blocked.html"_qs;
    QVERIFY(WriteAll(file, "obs"));
    const QByteArray earlier = "an earlier good reply";
    // In these two rows an earlier reply exists, and it has to outlive the failed attempt to
    // replace it.
    const bool hasEarlier = obstacle == u"full"_qs || obstacle == u"readonlyfile"_qs;
    if (obstacle == u"folder"_qs)
        QVERIFY(QDir().mkpath(html));
    // Has to come before the permission changes and the write limit below, which are meant to hit
    // the uploader and not this preparation.
    if (hasEarlier)
        QVERIFY(WriteAll(html, earlier));
    // Read and enter rights stay, so the observation file in the folder can still be opened and
    // sent; only creating the reply there fails.
    if (obstacle == u"readonly"_qs)
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (obstacle == u"readonlyfile"_qs)
        QVERIFY(QFile::setPermissions(html, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The reply page is longer than 10 bytes, so the limit strikes in the middle of writing it.
    if (obstacle == u"full"_qs)
        platform::SetWriteLimitForTesting(10);
    RecordingReporter rec;
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    // Limit and permissions are put back before the first check, because a failed check returns at
    // once. A folder without write permission could not be emptied when the temporary folder is
    // removed.
    platform::SetWriteLimitForTesting(-1);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The file did reach the server; only its reply file is missing, and the log holds its text.
    QVERIFY(Answered(r));
    QVERIFY(!r.logFileSaved);
    QVERIFY(!r.logFileError.isEmpty());
    // Unknown error is what Qt reports when no cause was recorded; the user is to get a real
    // reason instead.
    QVERIFY2(r.logFileError != u"Unknown error"_qs, qPrintable(r.logFileError));
    if (!reason.isEmpty())
        QCOMPARE(r.logFileError, reason);
    // Since no file holds the reply, its text goes into the log after the failure message, and the
    // submission is still reported as complete.
    QCOMPARE(rec.logs, QStringList({u" request completed."_qs, WriteFailureText(html, r.logFileError),
                                    ReplyLogText(kPage), u">> Submission is complete: "_qs + file}));
    if (hasEarlier)
        QCOMPARE(ReadAll(html), earlier);
    else if (obstacle == u"readonly"_qs)
        QVERIFY(!QFile::exists(html));
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             obstacle == u"readonly"_qs ? 1 : 2);
}

void TestUplUpload::replyOnFullDisk()
{
    // A real file system of 64 KiB, in contrast to the artificial limit in replySaveFails: here
    // the error comes from the system itself. Where such a disk cannot be mounted the test is
    // skipped with the reason.
    SmallDisk disk(64 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    const QString folder = disk.path();
    Server server;
    QVERIFY(server.start({}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = folder + u"/site.18o"_qs;
    const QString html = folder + u"/site.html"_qs;
    QVERIFY(WriteAll(file, "obs"));
    const QByteArray earlier = "an earlier good reply";
    QVERIFY(WriteAll(html, earlier));
    // Filled last, because the observation file and the earlier reply need room first. From here
    // on a new file beside them finds no space.
    QVERIFY(disk.fill());
    RecordingReporter rec;
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    QVERIFY(Answered(r));
    QVERIFY(!r.logFileSaved);
    QCOMPARE(r.logFileError, u"No space left on device"_qs);
    QCOMPARE(rec.logs, QStringList({u" request completed."_qs, WriteFailureText(html, r.logFileError),
                                    ReplyLogText(kPage), u">> Submission is complete: "_qs + file}));
    // The old reply is still whole, so it was not truncated or removed before the new one had been
    // written.
    QCOMPARE(ReadAll(html), earlier);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3); // obs, reply, filler
}

void TestUplUpload::fileChangedWhileSent_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("grows") << u"grow"_qs << u"the file changed while it was being sent"_qs;
    QTest::newRow("cut_short") << u"shrink"_qs << u"the file changed while it was being sent"_qs;
    // The new file has the same name, size and bytes as the old one, so comparing sizes or
    // contents would not notice. What tells them apart is that it is another file.
    QTest::newRow("replaced_under_its_name") << u"replace"_qs << u"the file changed while it was being sent"_qs;
    QTest::newRow("deleted") << u"delete"_qs << u"the file was deleted while it was being sent"_qs;
}

void TestUplUpload::fileChangedWhileSent()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    Server server;
    const QString record = m_tmp.filePath(u"changed.req"_qs);
    QFile::remove(record);
    // The server reads slowly, so most of the body is still waiting when the first progress call
    // comes and the change really falls into the transfer.
    QVERIFY(server.start({u"--mode"_qs, u"slowread"_qs, u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"changed-"_qs + change + u".18o"_qs);
    const QByteArray bytes(2 * 1024 * 1024, 'o');
    QVERIFY(WriteAll(file, bytes));
    // The progress hook is called many times, while the change is to happen just once. The check
    // after the upload makes sure that it happened at all.
    bool changed = false;
    UploadHooks hooks;
    // At the first news of the body going out, the file is changed under the upload.
    hooks.progress = [&](const UploadProgress &) {
        if (changed)
            return;
        changed = true;
        if (change == u"grow"_qs) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more epochs\n");
        } else if (change == u"shrink"_qs) {
            QVERIFY(QFile::resize(file, 1000));
        } else if (change == u"replace"_qs) {
            const QString other = file + u".new"_qs;
            QVERIFY(WriteAll(other, bytes));
            // The POSIX call replaces an existing file in one step. QFile::rename refuses when the
            // target exists, so it cannot stand in here.
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(file));
        }
    };
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), hooks);
    QVERIFY(changed);
    QVERIFY(!Answered(r));
    QCOMPARE(r.fileChange, reason);
    // In all four rows exactly the 2,097,152 bytes of the first size go out, even where the file
    // has been cut to 1,000 bytes or removed. The form stays complete, and the change is judged
    // apart from the transfer.
    QCOMPARE(r.bytesSent, qint64(bytes.size()));
    // The server may have answered well, yet the verdict is that the file was not submitted,
    // because what was sent no longer matches the file on disk.
    QCOMPARE(rec.logs.last(), u"!!! NOT submitted: "_qs + file + u" ("_qs + reason + u")"_qs);
    QVERIFY(!rec.logs.join(u'\n').contains(u"funny"_qs));
    QVERIFY(!rec.logs.contains(u">> Submission is complete: "_qs + file));
}

void TestUplUpload::fileGrownBeforeUploadSentWhole()
{
    // Grown between its header check and its upload (a receiver still writing): what goes out is
    // the file as it is when the upload begins, whole, and it counts as submitted.
    Server server;
    const QString record = m_tmp.filePath(u"grown.req"_qs);
    QFile::remove(record);
    QVERIFY(server.start({u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"grown.18o"_qs);
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/uploader/static_3h.18o"), file));
    // QFile::copy also copies the permissions, and the test data may be read-only. Without this
    // the append further down could not open the file.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The same open object goes to the header check and later to SubmitUpload. It is opened before
    // the file grows, which is the situation tested: the upload must not rely on the size seen at
    // opening.
    ObservationFile observation(file);
    QVERIFY(observation.isOpen());
    RecordingReporter rec;
    QVERIFY(ReadRinexHeader(observation, rec.reporter()).result);
    QFile out(file);
    QVERIFY(out.open(QIODevice::Append));
    QVERIFY(out.write(QByteArray(18000, 'x')) == 18000);
    // Closing flushes the buffered 18,000 bytes to disk. Until then neither ReadAll below nor the
    // upload could count on seeing them.
    out.close();
    const QByteArray whole = ReadAll(file);
    const UploadResult r = SubmitUpload(form(file), observation, {}, rec.reporter(), {});
    QVERIFY2(Answered(r), qPrintable(rec.logs.join(u'\n')));
    // Compared with the length read after the growth, so a size remembered from the header check
    // would fail here.
    QCOMPARE(r.bytesSent, qint64(whole.size()));
    QCOMPARE(RecordedFilePart(record), whole);
}

void TestUplUpload::redirectStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("second"); // the request that follows the redirect
    QTest::addColumn<QByteArray>("reply");
    // Moved elsewhere: the form goes there again, file and all.
    QTest::newRow("301_post_again") << 301 << u"POST /hop/1"_qs << kPage;
    // 307 and 308 demand that method and body stay the same, so the expected second request is
    // again a POST.
    QTest::newRow("307_post_again") << 307 << u"POST /hop/1"_qs << kPage;
    QTest::newRow("308_post_again") << 308 << u"POST /hop/1"_qs << kPage;
    // "Found" and "See other": the server took the POST; its page is fetched, the file not sent again.
    QTest::newRow("302_then_get") << 302 << u"GET /hop/1 0"_qs
                                  << QByteArray("<html><body><p>GET   page</p></body></html>");
    // In the server's request list the last word is the length of the body. GET with 0 shows that
    // not one byte of the form went out a second time.
    QTest::newRow("303_then_get") << 303 << u"GET /hop/1 0"_qs
                                  << QByteArray("<html><body><p>GET   page</p></body></html>");
}

void TestUplUpload::redirectStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, second);
    QFETCH(QByteArray, reply);
    Server server;
    const QString requests = m_tmp.filePath(u"requests-"_qs + QString::number(status) + u".txt"_qs);
    const QString record = m_tmp.filePath(u"status-"_qs + QString::number(status) + u".req"_qs);
    QFile::remove(requests);
    QFile::remove(record);
    // One hop means that the first request gets the redirect and the second one the final answer.
    // The server notes each request in one file and the last form it received in another.
    QVERIFY(server.start({u"--mode"_qs, u"redirect"_qs, u"--hops"_qs, u"1"_qs, u"--status"_qs,
                          QString::number(status), u"--requests"_qs, requests, u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"moved.18o"_qs);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY2(Answered(r), qPrintable(rec.logs.join(u'\n')));
    // Tells which of the two answers was read: the usual page after a second POST, or the page the
    // server keeps for GET.
    QCOMPARE(r.reply, reply);
    // The list ends in a line end, which would give an empty last entry; SkipEmptyParts keeps the
    // count at the number of requests.
    const QStringList lines = QString::fromLatin1(ReadAll(requests)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(u"POST /OPUS-cgi/OPUS/Upload/Opusup.prl "_qs), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(second), qPrintable(lines.at(1)));
    // The last POST the server got held the whole file.
    QCOMPARE(RecordedFilePart(record), bytes);
}

void TestUplUpload::liveServiceAnswer()
{
    // The service takes the form and answers 302 with a relative address of its results page;
    // a POST there would get 405.
    Server server;
    const QString requests = m_tmp.filePath(u"requests-live.txt"_qs);
    const QString results = m_tmp.filePath(u"results.html"_qs);
    const QByteArray page = "<html><head><title>OPUS Upload</title></head><body><h2>Upload Successful</h2>"
                            "Upload successful<br>Your file stat2480.18o was received.</body></html>";
    QVERIFY(WriteAll(results, page));
    // In this mode the script behaves like the service: 302 with a results address for the POST,
    // and the page written above for the GET that follows.
    QVERIFY(server.start({u"--mode"_qs, u"opus"_qs, u"--requests"_qs, requests, u"--reply"_qs, results}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"stat2480.18o"_qs);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY2(Answered(r), qPrintable(rec.logs.join(u'\n')));
    QVERIFY(r.outcome == UploadOutcome::Taken);
    QCOMPARE(r.acceptedStatus, 302L);
    // The position comes from the query of the results address, not from the page, which does not
    // mention a queue.
    QCOMPARE(r.queuePosition, u"3"_qs);
    QCOMPARE(r.reply, page);
    // One POST with the whole file, one GET of the results page; never the file twice.
    const QStringList lines = QString::fromLatin1(ReadAll(requests)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(u"POST /OPUS-cgi/OPUS/Upload/Opusup.prl "_qs), qPrintable(lines.at(0)));
    // The length noted for the POST exceeds that of the file because it includes the other parts
    // and the headers. It shows that the file was in the first request.
    QVERIFY2(lines.at(0).section(u' ', -1).toLongLong() > bytes.size(), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(u"GET /OPUS-cgi/OPUS/Upload/uploadResults.jsp?upload=stat2480.18o&"_qs),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(u" 0"_qs), qPrintable(lines.at(1)));
    // The line built from the results address stands between the page's text and the closing line.
    // Values that the address does not give would be missing from it.
    QCOMPARE(rec.logs, QStringList({u" request completed."_qs,
                                    u"-- Returned from server: \r\nOPUS Upload\r\nUpload Successful\r\nUpload successful"
                                    u"\r\nYour file stat2480.18o was received....\r\n--"_qs,
                                    u">> OPUS accepted stat2480.18o: antenna TRM57971.00 NONE, height 1.5000 m, "
                                    u"processor S, queue position 3, extended output"_qs,
                                    u">> Submission is complete: "_qs + file}));
}

void TestUplUpload::liveServiceResultsPage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("status");       // of the results page
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<QString>("line");     // the line that tells (%1 is the file)
    // The service took the file: a results page that cannot be read does not make it unsent.
    QTest::newRow("results_page_missing")
        << QByteArray() << 404 << true
        << u"!! OPUS took %1 (HTTP 302), but its results page could not be read: the server answered HTTP 404"_qs;
    QTest::newRow("results_page_says_failed")
        << QByteArray("<html><head><title>OPUS Upload Failed</title></head><body>No antenna.</body></html>") << 200
        << false << u"!!! NOT submitted: %1 (OPUS: OPUS Upload Failed)"_qs;
}

// Both rows end in the outcome Taken, because the 302 alone decides that. Whether the upload
// counts as submitted is a separate question, which Answered settles: a page that cannot be read
// leaves it submitted, while a page whose title reports a failure does not.
void TestUplUpload::liveServiceResultsPage()
{
    QFETCH(QByteArray, page);
    QFETCH(int, status);
    QFETCH(bool, submitted);
    QFETCH(QString, line);
    Server server;
    const QString results = m_tmp.filePath(u"results-page.html"_qs);
    // The 404 row has no page of its own, but the server still needs a file to send, so it gets
    // the usual page together with the bad status.
    QVERIFY(WriteAll(results, page.isEmpty() ? kPage : page));
    QVERIFY(server.start({u"--mode"_qs, u"opus"_qs, u"--reply"_qs, results, u"--results-status"_qs,
                          QString::number(status)}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"pages.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY(r.outcome == UploadOutcome::Taken);
    QCOMPARE(Answered(r), submitted);
    QVERIFY2(rec.logs.contains(line.arg(file)), qPrintable(rec.logs.join(u'\n')));
    // When submitted, the warning is followed by the usual closing line; otherwise the line that
    // tells is itself the last one.
    QCOMPARE(rec.logs.last(), submitted ? u">> Submission is complete: "_qs + file : line.arg(file));
}

void TestUplUpload::tricklingReplyEnds()
{
    // Two bytes a second is far under the floor: the transfer ends once the stall time is up
    // (shortened here from a minute). The whole file had gone out: OPUS may still process it, so
    // it must not read as "NOT submitted" (that would have it sent twice).
    Server server;
    // One byte each half second would take 50,000 seconds for the 100,000 bytes announced, so the
    // reply cannot end by itself within the test.
    QVERIFY(server.start({u"--mode"_qs, u"trickle"_qs, u"--delay"_qs, u"0.5"_qs, u"--size"_qs, u"100000"_qs}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    qputenv("QUORVEL_STALL_SECONDS", "3");
    const QString file = m_tmp.filePath(u"trickle.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    // Separates this case from a failed POST: the body was out, so the file is reported neither as
    // submitted nor as not submitted, and the log advises to watch for the e-mail.
    QVERIFY(r.outcome != UploadOutcome::PostFailed);
    QVERIFY(!Answered(r));
    QCOMPARE(r.noAnswer, u"OPUS's answer did not come within 3 s"_qs);
    QCOMPARE(NotSubmittedReason(r), r.noAnswer);
    QCOMPARE(rec.logs, QStringList({u"!!! No answer from OPUS: "_qs + file
                                    + u" was sent whole; OPUS's answer did not come within 3 s: it may still "
                                      u"process it, watch for its e-mail"_qs}));
    QCOMPARE(rec.statuses.last(), u"No answer from OPUS: "_qs + file);
    // While it trickled, the status line went on counting the bytes and the seconds instead of
    // standing at the first progress text.
    QStringList waits;
    // Picks out the texts that ReplyWaitText makes, recognised by their start and by the closing
    // seconds. Plain percentage texts end differently and are not counted.
    for (const QString &st : std::as_const(rec.statuses))
        if (st.startsWith(u" downloaded "_qs) && st.endsWith(u" s)"_qs))
            waits << st;
    QVERIFY2(!waits.isEmpty(), qPrintable(rec.statuses.join(u'|')));
    QVERIFY2(waits.last().contains(u" bytes, "_qs), qPrintable(waits.last()));
}

void TestUplUpload::replyWaitText_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    // 12 of 3,000 bytes is 0.4 percent. Such a share hardly moves on a slow reply, so the bytes
    // and seconds in brackets are what shows that it is alive.
    QTest::newRow("length known") << qint64(3000) << qint64(12) << qint64(14)
                                  << u" downloaded 0.4% from server (12 bytes, 14 s)"_qs;
    // The same count appears twice in two styles: ungrouped from ProgressText, grouped in the
    // brackets. Seconds are not turned into minutes, so 61 stays 61.
    QTest::newRow("length not known") << qint64(0) << qint64(1234) << qint64(61)
                                      << u" downloading ... 1234 bytes. (1,234 bytes, 61 s)"_qs;
}

void TestUplUpload::replyWaitText()
{
    QFETCH(qint64, length);
    QFETCH(qint64, read);
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(ReplyWaitText(length, read, seconds), expected);
}

// Every reply ends: one that trickles (above the stall floor or far under it, which the stall
// time would end only after a minute) is cut off when the reply time is up, one without end at
// the byte limit. The file is then not submitted, unless the service had already taken it.
void TestUplUpload::replyLimits_data()
{
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QByteArray>("seconds"); // QUORVEL_REPLY_LIMIT_SECONDS; empty: not set
    QTest::addColumn<QByteArray>("bytes");   // QUORVEL_REPLY_LIMIT_BYTES; empty: not set
    QTest::addColumn<QString>("cut");        // the cut line (without "!!! ") ...
    QTest::addColumn<QString>("reason");     // ... and the reason that follows it
    QTest::addColumn<bool>("submitted");
    const QString seconds2 =
        u"The server's reply was cut off after 2 seconds, the longest a reply is read"_qs;
    const QString mib1 = u"The server's reply was cut off after 1 MiB, the most of a reply that is read"_qs;
    // A byte each 4 ms is at most 250 bytes a second, so a million bytes would take over an hour.
    // Neither the stall time nor the byte limit ends this within the test; the 2 seconds do.
    QTest::newRow("trickle_above_the_floor")
        << QStringList{u"--mode"_qs, u"trickle"_qs, u"--delay"_qs, u"0.004"_qs, u"--size"_qs, u"1000000"_qs}
        << QByteArray("2") << QByteArray() << seconds2 << u"OPUS's answer did not come within 2 seconds"_qs
        << false;
    // The next byte would come after 20 seconds, so a limit checked only when data arrives would
    // strike far too late. It has to be checked while nothing comes as well.
    QTest::newRow("one_byte_every_20_seconds")
        << QStringList{u"--mode"_qs, u"trickle"_qs, u"--delay"_qs, u"20"_qs} << QByteArray("2")
        << QByteArray() << seconds2 << u"OPUS's answer did not come within 2 seconds"_qs << false;
    // 1,048,576 bytes is exactly 1 MiB and is therefore named in that unit; the row with 100,000
    // bytes is not a whole number of MiB and is named in bytes.
    QTest::newRow("reply_without_end")
        << QStringList{u"--mode"_qs, u"endless"_qs} << QByteArray() << QByteArray("1048576") << mib1
        << u"the server's reply was cut off after 1 MiB"_qs << false;
    // Neither variable is set, so the built-in limit of 64 MiB applies and that much really
    // travels over loopback. This makes it the heaviest row of the table.
    QTest::newRow("reply_without_end_at_the_usual_limit")
        << QStringList{u"--mode"_qs, u"endless"_qs} << QByteArray() << QByteArray()
        << u"The server's reply was cut off after 64 MiB, the most of a reply that is read"_qs
        << u"the server's reply was cut off after 64 MiB"_qs << false;
    QTest::newRow("byte_limit_of_an_odd_size")
        << QStringList{u"--mode"_qs, u"endless"_qs} << QByteArray() << QByteArray("100000")
        << u"The server's reply was cut off after 100,000 bytes, the most of a reply that is read"_qs
        << u"the server's reply was cut off after 100,000 bytes"_qs << false;
    // OPUS took the file with its 302: only its results page is lost.
    QTest::newRow("results_page_trickles")
        << QStringList{u"--mode"_qs,  u"opus"_qs,  u"--results-mode"_qs, u"trickle"_qs,
                       u"--delay"_qs, u"0.004"_qs, u"--size"_qs,         u"1000000"_qs}
        << QByteArray("2") << QByteArray() << seconds2 << u"the server's reply was cut off after 2 seconds"_qs
        << true;
    // The same endless reply as above, but as the results page after a 302. The cut costs the page
    // alone, and the upload stays submitted.
    QTest::newRow("results_page_without_end")
        << QStringList{u"--mode"_qs, u"opus"_qs, u"--results-mode"_qs, u"endless"_qs} << QByteArray()
        << QByteArray("1048576") << mib1 << u"the server's reply was cut off after 1 MiB"_qs << true;
}

void TestUplUpload::replyLimits()
{
    QFETCH(QStringList, server);
    QFETCH(QByteArray, seconds);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cut);
    QFETCH(QString, reason);
    QFETCH(bool, submitted);
    Server s;
    QVERIFY(s.start(server));
    qputenv("QUORVEL_UPLOAD_URL", s.url().toUtf8());
    // An empty column leaves the variable unset, so that the row runs with the built-in limit.
    if (!seconds.isEmpty())
        qputenv("QUORVEL_REPLY_LIMIT_SECONDS", seconds);
    if (!bytes.isEmpty())
        qputenv("QUORVEL_REPLY_LIMIT_BYTES", bytes);
    const QString file = m_tmp.filePath(u"limits.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    const QString log = rec.logs.join(u'\n');
    // The cut is logged in every row, whether or not the file counts as submitted in the end.
    QVERIFY2(rec.logs.contains(u"!!! "_qs + cut), qPrintable(log));
    QCOMPARE(Answered(r), submitted);
    if (submitted) {
        QVERIFY(r.outcome == UploadOutcome::Taken);
        // After a 302 the reason is kept in resultsError, not in postError or noAnswer: it says
        // something about the results page and nothing about the upload.
        QCOMPARE(r.resultsError, reason);
        QVERIFY2(rec.logs.contains(u"!! OPUS took "_qs + file
                                   + u" (HTTP 302), but its results page could not be read: "_qs + reason),
                 qPrintable(log));
        QCOMPARE(rec.logs.last(), u">> Submission is complete: "_qs + file);
    } else if (reason.startsWith(u"OPUS's answer did not come"_qs)) {
        // The whole form had gone out before the reply was cut: OPUS may process the file.
        QVERIFY(r.outcome != UploadOutcome::PostFailed);
        QCOMPARE(r.noAnswer, reason);
        QCOMPARE(rec.logs.last(), u"!!! No answer from OPUS: "_qs + file + u" was sent whole; "_qs + reason
                                      + u": it may still process it, watch for its e-mail"_qs);
    } else {
        // Reaching the byte limit is treated as a failed POST, in contrast to running out of time,
        // where the service may merely be slow and the result is no answer.
        QVERIFY(r.outcome == UploadOutcome::PostFailed);
        QCOMPARE(r.postError, reason);
        QVERIFY2(rec.logs.contains(u"!!! Error encountered during POST: "_qs + reason), qPrintable(log));
        QCOMPARE(rec.logs.last(), u"!!! NOT submitted: "_qs + file + u" ("_qs + reason + u')');
    }
    // Read no further than the limit: never more than that of the reply arrived here.
    QVERIFY(r.replyBytes <= (bytes.isEmpty() ? ReplyLimits().bytes : bytes.toLongLong()));
}

void TestUplUpload::hugeReplyKeptInPart()
{
    Server server;
    // Three times what is kept: 25,165,824 bytes, still below the 64 MiB at which reading would
    // stop. The reply is therefore read to its end and only its storage is limited.
    const qint64 size = 3 * kReplyKeptBytes;
    QVERIFY(server.start({u"--mode"_qs, u"huge"_qs, u"--size"_qs, QString::number(size)}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"huge.18o"_qs);
    const QString html = m_tmp.filePath(u"huge.html"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    QVERIFY2(Answered(r), qPrintable(rec.logs.join(u'\n')));
    // replyBytes counts all that arrived, while reply holds the first 8,388,608 bytes. Code that
    // needs the true length must not take it from the size of reply.
    QCOMPARE(r.replyBytes, size);
    QCOMPARE(qint64(r.reply.size()), kReplyKeptBytes);
    QCOMPARE(rec.logs.at(1), u" The server's reply was 25,165,824 bytes long: only its first 8,388,608 were kept, "
                             u"the rest was not."_qs);
    QVERIFY(r.logFileSaved);
    // The saved file holds the kept part only; the log line checked above is what tells the user
    // so.
    QCOMPARE(QFileInfo(html).size(), kReplyKeptBytes);
}

void TestUplUpload::userNoProxyHonoured_data()
{
    QTest::addColumn<QString>("variable"); // empty: the user set neither
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("direct");
    // Without a list of the user's own, loopback goes direct even though a proxy is set. The other
    // tests rely on this on machines with a proxy in the environment.
    QTest::newRow("no_list_of_the_user_loopback_direct") << QString() << QString() << true;
    // A list set by the user is taken as it stands. This one does not name loopback, so the
    // request goes to the dead proxy and fails.
    QTest::newRow("user_list_without_loopback_via_proxy") << u"no_proxy"_qs << u"example.org"_qs << false;
    QTest::newRow("user_list_naming_loopback_direct") << u"NO_PROXY"_qs << u"127.0.0.1"_qs << true;
}

void TestUplUpload::userNoProxyHonoured()
{
    QFETCH(QString, variable);
    QFETCH(QString, list);
    QFETCH(bool, direct);
    Server server;
    QVERIFY(server.start({}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    // A proxy nobody answers at: a request that goes there fails at once.
    const int port = ClosedPort();
    QVERIFY(port > 0);
    // libcurl reads this variable in lower case only for plain http.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(port));
    // Both spellings may come from the shell that runs the tests and either would change the
    // result, so they are removed before the row sets its own.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), list.toUtf8());
    const QString file = m_tmp.filePath(u"proxy.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    // Removed before the comparisons, because cleanup does not cover the proxy variables and a
    // failed check would hand the dead proxy on to later tests.
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    QCOMPARE(Answered(r), direct);
    if (!direct)
        QVERIFY2(r.outcome == UploadOutcome::PostFailed, qPrintable(rec.logs.join(u'\n')));
}

void TestUplUpload::tlsSelfSignedRefused()
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_qs);
    QVERIFY2(!openssl.isEmpty(), "openssl is needed to make the test certificate");
    const QString cert = m_tmp.filePath(u"cert.pem"_qs), key = m_tmp.filePath(u"key.pem"_qs);
    QProcess gen;
    // The certificate names the loopback address and is valid for a day, so neither a wrong name
    // nor its age can be the reason for refusal; what remains is that nobody vouches for it. The
    // key is written without a passphrase, because the server starts unattended.
    gen.start(openssl, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-keyout"_qs, key,
                        u"-out"_qs, cert, u"-days"_qs, u"1"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs,
                        u"-addext"_qs, u"subjectAltName=IP:127.0.0.1"_qs});
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitCode(), 0);

    Server server;
    const QString record = m_tmp.filePath(u"tls.req"_qs);
    QVERIFY(server.start({u"--cert"_qs, cert, u"--key"_qs, key, u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url(u"https"_qs).toUtf8());
    const QString file = m_tmp.filePath(u"tls.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY(r.outcome == UploadOutcome::PostFailed);
    // Two lines, the error and the verdict. The TLS handshake comes before any request, so there
    // is no reply to log and no form has gone out.
    QCOMPARE(rec.logs.size(), 2);
    QVERIFY2(rec.logs.at(0).startsWith(u"!!! Error encountered during POST: "_qs), qPrintable(rec.logs.at(0)));
    // The exact wording depends on the TLS library, so only the word certificate is looked for, in
    // any case.
    QVERIFY2(rec.logs.at(0).contains(u"certificate"_qs, Qt::CaseInsensitive), qPrintable(rec.logs.at(0)));
    QVERIFY2(rec.logs.at(1).startsWith(u"!!! NOT submitted: "_qs + file + u" ("_qs), qPrintable(rec.logs.at(1)));
    QCOMPARE(rec.statuses.last(), u"NOT submitted: "_qs + file);
    QVERIFY(!QFile::exists(record)); // nothing reached the server
}

void TestUplUpload::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("hops"); // moves before the server answers 200
    QTest::addColumn<bool>("fails");
    QTest::newRow("one_move_followed") << 307 << 1 << false;
    // Each move the form follows sends the whole file again: one is followed, a second is not.
    QTest::newRow("second_move_not_followed") << 307 << 2 << true;
    // A thousand moves stand for a loop without end. The outcome is the same as with two, because
    // following stops after the first.
    QTest::newRow("307_loop_file_sent_twice") << 307 << 1000 << true;
    QTest::newRow("308_loop_file_sent_twice") << 308 << 1000 << true;
    QTest::newRow("301_loop_file_sent_twice") << 301 << 1000 << true;
}

void TestUplUpload::redirects()
{
    QFETCH(int, status);
    QFETCH(int, hops);
    QFETCH(bool, fails);
    Server server;
    const QString record = m_tmp.filePath(u"redirect.req"_qs);
    const QString requests = m_tmp.filePath(u"requests-redirect.txt"_qs);
    QFile::remove(record);
    QFile::remove(requests);
    QVERIFY(server.start({u"--mode"_qs, u"redirect"_qs, u"--hops"_qs, QString::number(hops), u"--status"_qs,
                          QString::number(status), u"--record"_qs, record, u"--requests"_qs, requests}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"redirect.18o"_qs);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    // Two POSTs, each with the whole form: to the upload address and to where it moved.
    const QStringList lines = QString::fromLatin1(ReadAll(requests)).split(u'\n', Qt::SkipEmptyParts);
    // The number is the same for all rows. With one hop the second request gets the final answer;
    // with more it gets another move, and no third request goes out.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(u"POST /OPUS-cgi/OPUS/Upload/Opusup.prl "_qs), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(u"POST /hop/1 "_qs), qPrintable(lines.at(1)));
    for (const QString &line : lines)
        QVERIFY2(line.section(u' ', -1).toLongLong() > bytes.size(), qPrintable(line));
    // The record holds the last POST, so the form sent to the second address was whole too. The
    // file has to be read again from its start for that.
    QCOMPARE(RecordedFilePart(record), bytes);
    QCOMPARE(r.outcome == UploadOutcome::PostFailed, fails);
    QCOMPARE(Answered(r), !fails);
    if (fails) {
        const QString reason = u"the server moved the upload address more than once"_qs;
        // The user gets the uploader's own words about the moved address in the result, in the
        // error line and in the verdict alike.
        QCOMPARE(NotSubmittedReason(r), reason);
        QVERIFY(r.reply.isEmpty());
        QCOMPARE(rec.logs, QStringList({u"!!! Error encountered during POST: "_qs + reason,
                                        u"!!! NOT submitted: "_qs + file + u" ("_qs + reason + u")"_qs}));
        QCOMPARE(rec.statuses.last(), u"NOT submitted: "_qs + file);
        return;
    }
    // Completed, the reply's text and the closing line. The move itself leaves no line in the log.
    QCOMPARE(rec.logs.size(), 3);
    QCOMPARE(rec.logs.at(0), u" request completed."_qs);
    QCOMPARE(r.reply, kPage);
    QCOMPARE(rec.logs.at(2), u">> Submission is complete: "_qs + file);
}

void TestUplUpload::takenWithoutResultsAddress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("locationBytes"); // 0: an empty Location
    QTest::addColumn<QString>("why");
    // The status line tells that the service took the file; what follows it cannot undo that.
    QTest::newRow("302_empty_location") << 302 << 0 << u"the answer gave no results address"_qs;
    // An empty address leaves nothing to fetch, but 303 has already said that the POST was
    // accepted, so the upload counts as submitted.
    QTest::newRow("303_empty_location") << 303 << 0 << u"the answer gave no results address"_qs;
    // Past libcurl's header limit, which it reports as "Out of memory".
    QTest::newRow("302_1mb_location") << 302 << 1024 * 1024 << u"the answer's results address was too long"_qs;
    // The limit applies to the header as it is read, so the status is known by then although the
    // transfer ends in an error. The result must follow the status and not that error.
    QTest::newRow("303_1mb_location") << 303 << 1024 * 1024 << u"the answer's results address was too long"_qs;
}

void TestUplUpload::takenWithoutResultsAddress()
{
    QFETCH(int, status);
    QFETCH(int, locationBytes);
    QFETCH(QString, why);
    Server server;
    const QString requests = m_tmp.filePath(u"requests-taken.txt"_qs);
    QFile::remove(requests);
    QVERIFY(server.start({u"--mode"_qs, u"taken"_qs, u"--status"_qs, QString::number(status), u"--size"_qs,
                          QString::number(locationBytes), u"--requests"_qs, requests}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"taken.18o"_qs);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY2(Answered(r), qPrintable(rec.logs.join(u'\n')));
    QCOMPARE(NotSubmittedReason(r), QString());
    QVERIFY(r.outcome == UploadOutcome::Taken);
    // The cast is needed because QCOMPARE wants both sides to be of the same type and
    // acceptedStatus is a long.
    QCOMPARE(r.acceptedStatus, long(status));
    QVERIFY(r.outcome != UploadOutcome::PostFailed);
    QCOMPARE(r.resultsError, why);
    // The log leaves out the usual line about a completed request, because no page was read. The
    // warning gives the reason and the closing line still reports success.
    QCOMPARE(rec.logs, QStringList({u"!! OPUS took "_qs + file + u" (HTTP "_qs + QString::number(status)
                                        + u"), but its results page could not be read: "_qs + why,
                                    u">> Submission is complete: "_qs + file}));
    QCOMPARE(rec.statuses.last(), u"Submission is complete: "_qs + file);
    // One POST with the whole form; nothing fetched, nothing sent again.
    const QStringList lines = QString::fromLatin1(ReadAll(requests)).split(u'\n', Qt::SkipEmptyParts);
    // A single request: there was no address to fetch from, and the lack of one must not lead to a
    // second POST.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).startsWith(u"POST /OPUS-cgi/OPUS/Upload/Opusup.prl "_qs), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).section(u' ', -1).toLongLong() > bytes.size(), qPrintable(lines.at(0)));
}

void TestUplUpload::slowReplyProgress_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("finalStatus");
    QTest::newRow("length_announced_percent") << u"slow"_qs << u" downloaded 100.0% from server"_qs;
    // Without an announced length no percentage is possible, so the last text has to show the full
    // size of the page in bytes.
    QTest::newRow("no_length_byte_count") << u"nolength"_qs
                                          << u" downloading ... "_qs + QString::number(kPage.size()) + u" bytes."_qs;
}

void TestUplUpload::slowReplyProgress()
{
    QFETCH(QString, mode);
    QFETCH(QString, finalStatus);
    Server server;
    // The server pauses 0.3 seconds between the pieces of its reply, which gives the uploader time
    // to report more than once.
    QVERIFY(server.start({u"--mode"_qs, mode, u"--delay"_qs, u"0.3"_qs}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"slow.18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    RecordingReporter rec;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), {});
    QVERIFY2(r.outcome != UploadOutcome::PostFailed, qPrintable(r.postError));
    QCOMPARE(r.reply, kPage);
    // Several progress texts while the parts arrive, in order, ending with all of it.
    QStringList progress = rec.statuses;
    // The closing line is taken off the end and the waiting text off the front, so what remains
    // are the reports about the reply alone, and the loop at the end can demand one prefix of them
    // all.
    QCOMPARE(progress.takeLast(), u"Submission is complete: "_qs + file);
    // Once the last byte is out and before the reply's first, the wait is told.
    QCOMPARE(progress.takeFirst(), WaitingText(0));
    QVERIFY2(progress.size() >= 3, qPrintable(progress.join(u'|')));
    // A reply that takes over a second also says the bytes and the seconds it has taken.
    QVERIFY2(progress.last() == finalStatus || progress.last().startsWith(finalStatus + u" ("_qs),
             qPrintable(progress.last()));
    const QString prefix = mode == u"slow"_qs ? u" downloaded "_qs : u" downloading ... "_qs;
    for (const QString &s : progress)
        QVERIFY2(s.startsWith(prefix), qPrintable(s));
}

void TestUplUpload::cancelWhileAnswering_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("byClosing");
    // The server took the whole body and prepares its answer (sends nothing): Cancel works at once,
    // not when the stall limit is up.
    QTest::newRow("cancel_while_server_silent") << u"stall"_qs << false;
    // Closing the window uses a hook of its own, but is expected to lead to the same result and
    // the same log as Cancel.
    QTest::newRow("closing_while_server_silent") << u"stall"_qs << true;
    // The answer has begun to arrive.
    QTest::newRow("cancel_while_reply_arrives") << u"hold"_qs << false;
}

void TestUplUpload::cancelWhileAnswering()
{
    QFETCH(QString, mode);
    QFETCH(bool, byClosing);
    Server server;
    const QString record = m_tmp.filePath(u"cancel-answer.req"_qs);
    QFile::remove(record);
    // The server would hold its answer back for 120 seconds. A test that passes quickly therefore
    // shows that Cancel does not wait for the server.
    QVERIFY(server.start({u"--mode"_qs, mode, u"--record"_qs, record, u"--delay"_qs, u"120"_qs}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"answer.18o"_qs);
    const QByteArray bytes = AwkwardBytes();
    QVERIFY(WriteAll(file, bytes));
    RecordingReporter rec;
    UploadHooks hooks;
    // Pressed once the status line has said the wait for a second (silent server), or once reply
    // data came.
    const auto pressed = [&] {
        // The hook decides by the status lines reported so far, which ties it to a known point:
        // either a second of waiting has been told, or reply data has come. By then the whole body
        // is out in both modes.
        for (const QString &s : std::as_const(rec.statuses))
            if (s == WaitingText(1) || s.startsWith(u" downloaded"_qs))
                return true;
        return false;
    };
    (byClosing ? hooks.closing : hooks.userAbort) = pressed;
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), hooks);
    // This outcome is kept apart from Cancelled because the file has arrived. Calling it not
    // submitted would invite the user to send the same file twice.
    QVERIFY(r.outcome == UploadOutcome::CancelledAnswering);
    QVERIFY(r.outcome != UploadOutcome::Cancelled);
    QVERIFY(r.outcome != UploadOutcome::PostFailed);
    QVERIFY(!Answered(r));
    QCOMPARE(NotSubmittedReason(r), u"cancelled while OPUS was answering"_qs);
    QCOMPARE(rec.logs, QStringList({u"!!! Cancelled while OPUS was answering: "_qs + file
                                    + u" was sent whole and OPUS may still process it; watch for its e-mail"_qs}));
    QCOMPARE(rec.statuses.last(), u"Cancelled while OPUS was answering: "_qs + file);
    if (mode == u"stall"_qs) {
        // The last three status lines are the wait at 0 seconds, the wait at 1 second and the
        // verdict, so the waiting text changes once a second without repeats. In the hold mode
        // reply progress stands there instead, hence the condition.
        QCOMPARE(rec.statuses.at(rec.statuses.size() - 3), WaitingText(0));
        QCOMPARE(rec.statuses.at(rec.statuses.size() - 2), WaitingText(1));
    }
    // The whole file had gone out.
    QCOMPARE(RecordedFilePart(record), bytes);
}

void TestUplUpload::cancelDuringSend()
{
    // A server that takes the body slowly; Cancel once the first megabyte has gone.
    Server server;
    const QString record = m_tmp.filePath(u"cancel-send.req"_qs);
    QVERIFY(server.start({u"--mode"_qs, u"slowread"_qs, u"--record"_qs, record}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"cancel-send.18o"_qs);
    // 32 MiB against a slow reader: far more than socket buffers hold, so most of the file is
    // still unsent when Cancel comes.
    QVERIFY(WriteAll(file, QByteArray(32 << 20, 'o')));
    RecordingReporter rec;
    UploadHooks hooks;
    qint64 sent = 0;
    hooks.progress = [&](const UploadProgress &p) { sent = p.sent; };
    // Reads the count the progress hook stored; from 1,048,576 bytes on it answers yes. Both hooks
    // run during SubmitUpload, so the captured variable outlives their use.
    hooks.userAbort = [&] { return sent >= (1 << 20); };
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), hooks);
    QVERIFY(r.outcome == UploadOutcome::Cancelled);
    QCOMPARE(NotSubmittedReason(r), u"cancelled"_qs);
    QVERIFY(!Answered(r));
    QCOMPARE(rec.logs, QStringList({u"!!! NOT submitted: "_qs + file + u" (cancelled)"_qs}));
    QCOMPARE(rec.statuses.last(), u"NOT submitted: "_qs + file);
    QVERIFY(!QFile::exists(HtmlLogFileName(file)));
    // The server saw the connection end long before the whole body.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    // For a body that broke off the server writes a line of four words instead of the request. The
    // second and fourth are compared as numbers below: what arrived has to be less than half of
    // the whole.
    const QStringList words = QString::fromLatin1(ReadAll(record)).split(u' ');
    QCOMPARE(words.size(), 4);
    QVERIFY2(words.at(1).toLongLong() < words.at(3).toLongLong() / 2, qPrintable(words.join(u' ')));
}

void TestUplUpload::failuresLeaveEarlierReply_data()
{
    QTest::addColumn<QString>("mode"); // of the server; "refused" for no server at all
    QTest::addColumn<QString>("reason");
    // The words for a refused connection come from below the uploader and may vary, so the table
    // leaves them empty and the test compares the log with postError instead.
    QTest::newRow("connection_refused") << u"refused"_qs << u""_qs;
    QTest::newRow("http_500") << u"error"_qs << u"the server answered HTTP 500"_qs;
}

void TestUplUpload::failuresLeaveEarlierReply()
{
    QFETCH(QString, mode);
    QFETCH(QString, reason);
    Server server;
    if (mode == u"refused"_qs) {
        // Port 1 on loopback: nothing listens there.
        qputenv("QUORVEL_UPLOAD_URL", "http://127.0.0.1:1/OPUS-cgi/OPUS/Upload/Opusup.prl");
    } else {
        QVERIFY(server.start({u"--mode"_qs, mode}));
        qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    }
    const QString file = m_tmp.filePath(u"failed-"_qs + mode + u".18o"_qs);
    QVERIFY(WriteAll(file, "obs"));
    const QString html = HtmlLogFileName(file);
    // A reply from an earlier run lies where the new one would go. Both failures have to leave it
    // untouched, although saving is switched on.
    QVERIFY(WriteAll(html, "the earlier good reply"));
    RecordingReporter rec;
    UploadOptions options;
    options.saveLogFile = true;
    const UploadResult r = SubmitUpload(form(file), options, rec.reporter(), {});
    QVERIFY(!Answered(r));
    QVERIFY(!r.logFileSaved);
    QCOMPARE(ReadAll(html), QByteArray("the earlier good reply"));
    const QString all = rec.logs.join(u'\n');
    QVERIFY2(!all.contains(u"Submission is complete"_qs), qPrintable(all));
    QVERIFY2(!all.contains(u"See HTML log file"_qs), qPrintable(all));
    QCOMPARE(rec.statuses.last(), u"NOT submitted: "_qs + file);
    if (mode == u"refused"_qs) {
        QVERIFY(r.outcome == UploadOutcome::PostFailed);
        QCOMPARE(rec.logs.size(), 2);
        QVERIFY(rec.logs.at(0).startsWith(u"!!! Error encountered during POST: "_qs));
        QCOMPARE(rec.logs.at(1), u"!!! NOT submitted: "_qs + file + u" ("_qs + r.postError + u")"_qs);
    } else {
        // An HTTP error is not a failed POST: the transfer worked and the server answered. That is
        // why the status is checked here, and why the log shows the error page and has no line
        // about an error during POST.
        QCOMPARE(r.httpStatus, 500L);
        // The server's error page is shown, then the verdict; nothing before it reads as a success.
        QCOMPARE(rec.logs, QStringList({u"-- Returned from server: \r\nInternal Server Error...\r\n--"_qs,
                                        u"!!! NOT submitted: "_qs + file + u" ("_qs + reason + u")"_qs}));
    }
}

void TestUplUpload::uploadProgress()
{
    Server server;
    QVERIFY(server.start({}));
    qputenv("QUORVEL_UPLOAD_URL", server.url().toUtf8());
    const QString file = m_tmp.filePath(u"progress.18o"_qs);
    QVERIFY(WriteAll(file, QByteArray(4 << 20, 'p')));
    RecordingReporter rec;
    UploadHooks hooks;
    QList<UploadProgress> seen;
    // Copies each report, so that the order and the last state can be checked after the transfer.
    hooks.progress = [&](const UploadProgress &p) { seen << p; };
    const UploadResult r = SubmitUpload(form(file), {}, rec.reporter(), hooks);
    QVERIFY(Answered(r));
    QVERIFY(!seen.isEmpty());
    // The body is the file and the form around it; the last call has all of it.
    QVERIFY(seen.last().total > (4 << 20));
    QCOMPARE(seen.last().sent, seen.last().total);
    QCOMPARE(seen.last().fileName, file);
    // Strictly greater, so a report is made only when more bytes have gone out. The count never
    // repeats or falls within a single POST.
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen.at(i).sent > seen.at(i - 1).sent);
}

void TestUplUpload::uploadProgressText_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate"); // bytes per second; negative: not known yet
    QTest::addColumn<double>("left"); // seconds; negative: not known yet
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("percent");
    // 3,000,000 bytes remain at 2 MB/s, which is 1.5 seconds; the display rounds up to 0:02.
    QTest::newRow("a quarter, 2 MB/s")
        << qint64(1000000) << qint64(4000000) << 2e6 << 1.5
        << u"Uploading site2480.18o: 1,000,000 of 4,000,000 bytes (25.0%), 2.0 MB/s, 0:02 left"_qs << 25;
    // 306.8 seconds round up to 307, which is 5:07. The share is 3.156 percent and is cut off to
    // 3.1, not rounded to 3.2, so time errs towards longer and progress towards less.
    QTest::newRow("minutes left, rounded up")
        << qint64(10000000) << qint64(316803741) << 1e6 << 306.803741
        << u"Uploading site2480.18o: 10,000,000 of 316,803,741 bytes (3.1%), 1.0 MB/s, 5:07 left"_qs << 3;
    // Until the meter has seen enough of the transfer, neither rate nor time left.
    QTest::newRow("rate not known yet") << qint64(700000) << qint64(4000000) << -1.0 << -1.0
                                        << u"Uploading site2480.18o: 700,000 of 4,000,000 bytes (17.5%)"_qs << 17;
    // Zero bytes sent is a valid state: the percentage is shown as 0.0, and the unknown rate and
    // time leave no empty places in the text.
    QTest::newRow("just started") << qint64(0) << qint64(4000000) << -1.0 << -1.0
                                  << u"Uploading site2480.18o: 0 of 4,000,000 bytes (0.0%)"_qs << 0;
    // Nothing moved over the whole window: a rate, but no time left to promise.
    QTest::newRow("stalled") << qint64(1000000) << qint64(4000000) << 0.0 << -1.0
                             << u"Uploading site2480.18o: 1,000,000 of 4,000,000 bytes (25.0%), 0.0 KB/s"_qs << 25;
    // A slow line (27 KB/s) read "0.0 MB/s".
    QTest::newRow("slow line in KB/s")
        << qint64(100000) << qint64(4000000) << 27300.0 << 142.86
        << u"Uploading site2480.18o: 100,000 of 4,000,000 bytes (2.5%), 27.3 KB/s, 2:23 left"_qs << 2;
    // The units are decimal: 999,400 bytes a second is 999.4 KB/s, and MB/s takes over from a
    // million. The rate is known here but the time is not, so the two are left out independently
    // of each other.
    QTest::newRow("just under 1 MB/s") << qint64(1000000) << qint64(4000000) << 999400.0 << -1.0
                                       << u"Uploading site2480.18o: 1,000,000 of 4,000,000 bytes (25.0%), 999.4 KB/s"_qs
                                       << 25;
    // With nothing left the time is dropped instead of being shown as 0:00, while the rate stays.
    QTest::newRow("all sent") << qint64(4000000) << qint64(4000000) << 2e6 << 0.0
                              << u"Uploading site2480.18o: 4,000,000 of 4,000,000 bytes (100.0%), 2.0 MB/s"_qs
                              << 100;
    // Without a total both the words of and the percentage go, and the bar stays at 0.
    QTest::newRow("total not known") << qint64(5000) << qint64(0) << 0.0 << -1.0
                                     << u"Uploading site2480.18o: 5,000 bytes, 0.0 KB/s"_qs << 0;
    // The bar showed 64 % beside a text of 65.0 %: both come from the same tenths now.
    QTest::newRow("bar and text agree below a whole percent")
        << qint64(6496) << qint64(10000) << -1.0 << -1.0 << u"Uploading site2480.18o: 6,496 of 10,000 bytes (64.9%)"_qs
        << 64;
    // Exactly on the whole percent both change together: 6,500 gives 65.0 and 65, while 6,496 in
    // the row above gives 64.9 and 64.
    QTest::newRow("bar and text agree at a whole percent")
        << qint64(6500) << qint64(10000) << -1.0 << -1.0 << u"Uploading site2480.18o: 6,500 of 10,000 bytes (65.0%)"_qs
        << 65;
    // 100 % only when the last byte is out.
    QTest::newRow("one byte short of all")
        << qint64(99999) << qint64(100000) << 1e6 << 1e-6
        << u"Uploading site2480.18o: 99,999 of 100,000 bytes (99.9%), 1.0 MB/s, 0:01 left"_qs << 99;
}

void TestUplUpload::uploadProgressText()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(double, left);
    QFETCH(QString, text);
    QFETCH(int, percent);
    // The text shows the file name without its folder. Rate and time are set one by one
    // afterwards, so that the rows may use negative values for not known.
    UploadProgress p{u"/data/obs/site2480.18o"_qs, sent, total, 1.0};
    p.bytesPerSecond = rate;
    p.secondsLeft = left;
    QCOMPARE(UploadProgressText(p), text);
    // Both numbers come from the same tenths of a percent, which the check below confirms: in the
    // row of 6,496 bytes the whole part 64 and the last tenth 9 must make up the 64.9 in the text.
    QCOMPARE(UploadPercent(p), percent);
    // The bar's number is the whole part of the text's.
    if (total > 0)
        QVERIFY(text.contains(QString::number(percent) + u"."_qs + QString::number(UploadPercentTenths(p) % 10)
                              + u"%"_qs));
}

void TestUplUpload::transferRate_data()
{
    // Readings every 200 ms on a made-up clock: "seconds:bytes" pairs, or a profile below.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<double>("at");     // seconds of the last reading
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate");   // expected bytes per second; negative: not known
    QTest::addColumn<double>("left");   // expected seconds left; negative: not known
    // The buffers swallow 1 MB at once, then the 2.0 MB/s link sets the pace: over the whole
    // transfer that read 2.6 MB/s early on and promised too little time.
    QTest::newRow("start burst, early: nothing yet") << "burst" << 3.0 << qint64(20000000) << -1.0 << -1.0;
    // At 5 seconds the window still reaches back to the start: 11,000,000 bytes in 5 seconds is
    // 2.2 MB/s with the burst in it, and the 9,000,000 left take 9 / 2.2 seconds.
    QTest::newRow("start burst, window just full") << "burst" << 5.0 << qint64(20000000) << 2.2e6 << 9.0 / 2.2;
    // A second later the window runs from 1 to 6 seconds, from 3,000,000 to 13,000,000 bytes. The
    // burst has dropped out, the rate is 2 MB/s, and the 7,000,000 left take 3.5 seconds.
    QTest::newRow("start burst has left the window") << "burst" << 6.0 << qint64(20000000) << 2e6 << 3.5;
    // The link slows to 0.5 MB/s after 4 s; five seconds later the figures are the new pace only.
    QTest::newRow("link slows down") << "slows" << 10.0 << qint64(20000000) << 0.5e6 << 18.0;
    // No byte for the whole window: a rate of 0 and no time left.
    QTest::newRow("stalled") << "stall" << 12.0 << qint64(20000000) << 0.0 << -1.0;
    // A redirect sends the body again: the figures start afresh.
    QTest::newRow("sent again after a redirect") << "again" << 8.0 << qint64(20000000) << -1.0 << -1.0;
    // At 8 seconds the burst profile has reached exactly 17,000,000 bytes, the total. The rate is
    // still known, and the time left is 0, which is not the same as the negative value for not
    // known.
    QTest::newRow("all out") << "burst" << 8.0 << qint64(17000000) << 2e6 << 0.0;
}

void TestUplUpload::transferRate()
{
    QFETCH(QString, profile);
    QFETCH(double, at);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(double, left);
    // The made-up transfer: bytes sent after t seconds. A function instead of a real clock makes
    // the expected rates exact and the test independent of the machine's speed.
    const auto bytesAt = [&](double t) -> qint64 {
        // Nothing at time 0, then a megabyte at once on top of a steady 2 MB/s, as when send
        // buffers take in the first data.
        if (profile == u"burst"_qs)
            return t <= 0 ? 0 : qint64(1e6 + 2e6 * t);
        // The two pieces meet at 4 seconds with 8,000,000 bytes, so the pace changes without a
        // jump in the count.
        if (profile == u"slows"_qs)
            return t <= 4 ? qint64(2e6 * t) : qint64(8e6 + 0.5e6 * (t - 4));
        // After 6 seconds the count stays at 6,000,000. At 12 seconds the window holds that one
        // value only, which gives a rate of 0.
        if (profile == u"stall"_qs)
            return t <= 6 ? qint64(1e6 * t) : qint64(6e6);
        // "again": 2 MB/s, back to 0 at 5 s.
        return t < 5 ? qint64(2e6 * t) : qint64(2e6 * (t - 5));
    };
    TransferRateMeter meter;
    // Five readings a second. Rounding guards against a product such as 14.999, which a plain cast
    // would turn into one reading too few.
    const int steps = int(std::lround(at * 5));
    for (int i = 0; i <= steps; ++i) {
        // Computed from the index instead of adding 0.2 each time, so rounding errors do not pile
        // up and the whole seconds on which the window's edges fall are exact.
        const double t = i / 5.0;
        meter.add(t, std::min(bytesAt(t), total));
    }
    // Compares with a relative tolerance of one part in a million, but at least 0.000001, so that
    // an expected value of 0 can be met too.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    // A negative value stands for not known, and only its sign is compared. Values that are known
    // are compared by size.
    QVERIFY2(rate < 0 ? meter.bytesPerSecond() < 0 : near(meter.bytesPerSecond(), rate),
             qPrintable(QString::number(meter.bytesPerSecond())));
    QVERIFY2(left < 0 ? meter.secondsLeft(total) < 0 : near(meter.secondsLeft(total), left),
             qPrintable(QString::number(meter.secondsLeft(total))));
}

QTEST_GUILESS_MAIN(TestUplUpload)
#include "tst_upl_upload.moc"
