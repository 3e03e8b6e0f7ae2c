#pragma once
// What the upload service's answer says, read for a person: the reply page as plain text, whether
// the page says the upload failed, and what the address of the results page tells about the job.
// Pure functions over text; nothing here reads a file or the network.
#include <QByteArray>
#include <QString>

// The reply page as text a person reads in the log. Accepts HTML, XHTML and plain text, in UTF-8,
// read as HtmlToPlainText reads them (htmltext.h), with the page's head read like its body (the
// title on a line of its own), a blank between table cells, <pre> a block like any other and a
// no-break space a blank; text without any markup keeps its own lines. Then, line by line, blanks
// and C0 controls collapse to one blank, lines are trimmed, runs of blank lines fold into one,
// blank lines at either end are dropped, and DEL, C1 controls and bidi marks show as visible
// escapes (VisibleLines). Lines are separated by LF.
QString ReplyPageText(const QByteArray &reply);

// When the page says the upload failed, the words that say so: the text of its <title> or of the
// first heading (h1-h6) that holds "fail" or "error" (any case), as ReplyPageText gives it on one
// line; the title first when both do. Empty when neither does (or the page has neither).
QString ReplyPageFailure(const QByteArray &reply);

// What the address of the service's results page carries in its query:
//   uploadResults.jsp?upload=<file>&rnxf=<file as converted>&ant=<antenna>&antheight=<m>
//   &email=<address>&processor=<name>&queue=<position>&sp=<zone>&bigout=<YES|NO>
// Values are percent-decoded, "+" read as a blank, and trimmed; a key that is absent stays empty.
struct ResultsAddress {
    QString upload;     // the file name as the service got it
    QString rnxf;       // the file as the service converted it
    QString antenna;
    QString height;     // metres, as the service wrote it
    QString email;
    QString processor;
    QString queue;      // position in the processing queue
    QString statePlane;
    QString bigout;     // "YES" (extended output) or "NO"
    bool known = false; // at least one of the keys above is in the query
};
// Reads `url` (absolute or relative); `known` stays false for an address without such a query.
ResultsAddress ParseResultsAddress(const QString &url);

// The log line of an accepted file: ">> OPUS accepted stat2480.18o: antenna TRM57971.00 NONE,
// height 1.5000 m, processor S, queue position 3, extended output". The name is the query's
// upload (else `fileName` without its folder); "converted to <rnxf>" follows when that differs;
// each other item is there only when its key has a value ("extended output" for bigout YES,
// "standard output" for NO, nothing for other values). Empty when `a.known` is false.
QString AcceptedLine(const ResultsAddress &a, const QString &fileName);
