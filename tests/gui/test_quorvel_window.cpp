// The uploader's window, offscreen: controls, log and status, start-up from the command line,
// the chained start, browsing, batches with Cancel, the closing countdown, View Result and the
// settings kept between runs.
#include "fileutil.h"
#include "desktopwindow.h"
#include "guisupport.h"
#include "inifile.h"
#include "recentlist.h"
#include "knownfolders.h"
#include "launcher.h"
#include "numberformat.h"
#include "quorvelwindow.h"
#include "scratchfolder.h"
#include "layout_check.h"
#include "test_quorvel_support.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QAction>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QValidator>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <fcntl.h>
#include <unistd.h>
#include <QToolButton>

#include <memory>

namespace {

// One message box as the program asked for it. The handler set in initTestCase() appends one per
// call and drops the icon, so cases can compare the title, the text and the number of boxes, but
// not their severity.
struct Box {
    QString title;
    QString text;
};

// The two ToQ overloads let one Args() call mix string literals and QStrings: the pack expansion
// there picks the fitting overload for each argument, and literals are read as UTF-8.
QString ToQ(const char *text)
{
    return QString::fromUtf8(text);
}
// Passes a QString through unchanged, so that Args() also compiles for the paths that F() returns.
QString ToQ(const QString &text)
{
    return text;
}
// Builds a command line as main() would see it: the program's own path stands first, then the
// arguments in the order given. Args() without arguments therefore yields a list of one entry,
// which is what a start with nothing on the command line looks like to the window.
template <typename... A> QStringList Args(const A &...items)
{
    return QStringList{QCoreApplication::applicationFilePath(), ToQ(items)...};
}

// The memo line a file leaves in test mode instead of an upload. Cases that look it up with
// MemoLines().contains() compare the whole line, so `file` has to be the name exactly as the
// window logs it, usually the full path from F().
QString TestLine(const QString &file)
{
    return QStringLiteral("*** TEST MODE ***  Filename: '") + file + QStringLiteral("' would be submitted.");
}

// Replaces the file's content, since WriteOnly truncates it. Gives false when the file cannot be
// opened or when fewer bytes than asked for were taken; the file is closed on return.
bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Splits the log at its line breaks. An empty memo gives one empty string, not an empty list.
// Cases note size() before an action and look at mid(size) afterwards to see only the new lines;
// this works once something has been logged, because the first line written to an empty memo gets
// index 0 while size() was already 1.
QStringList MemoLines(const QuorvelWindow &form)
{
    return form.Memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

// The cases share one scratch folder and one loopback server process for the whole run; init()
// puts the fixtures, the settings file and the records of boxes and requests back to a known state
// in between. The number format, the upload address and the message box handler belong to the
// whole process, so a case that changes one of them sets it back before it ends. Most flows build
// a window with Start(), act on its public widgets and read the result from the memo, the server's
// records or the settings file.
class TestQuorvelWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of m_dir without a closing slash, set once in initTestCase(). The window writes reply
    // files beside the observation files, so those land here too.
    QString m_data;
    // Started once and killed when the test object goes. Its records are files in a folder of its
    // own, and forget() deletes them between cases.
    QuorvelServer m_server;
    // What the message box handler collected since init() last cleared it. Cases check the exact
    // count as well as the text, so a box that should not have come up is noticed.
    QList<Box> m_boxes;

    // Joins a name to the scratch folder without looking whether the file exists, so it also
    // serves for files that are meant to be absent, such as gone.18o.
    QString F(const QString &name) const { return m_data + QLatin1Char('/') + name; }
    // The settings file the window is expected to use, named after the running program: a test
    // program called abc gives Quorvel/abc.ini. AppDataFolder() has to end in a slash, because
    // none is added here. startWithoutArguments() compares the result with the name the program
    // itself works out.
    QString IniName() const
    {
        return AppDataFolder(false) + QStringLiteral("Quorvel/") +
               QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".ini");
    }
    // A window started with `args`, shown (which runs the start-up sequence).
    // The window as on a desktop (`headless` false) or without a display.
    std::unique_ptr<QuorvelWindow> Start(const QStringList &args, bool headless = false)
    {
        // Headless is set between construction and show() because the start-up already depends on
        // it: with no file named and `headless` true, ExitRequested() is set by the time Start()
        // returns. The caller owns the window, and how long it lives matters: the settings are
        // written and its temporary folder is removed when it goes, so cases that read the
        // settings file end the window first, by an inner block or reset().
        auto form = std::make_unique<QuorvelWindow>(args);
        form->Headless = headless;
        form->show();
        return form;
    }

private slots:
    // Runs once, before the first case. If a check in here fails, Qt Test skips all the cases, so
    // a machine on which the server script cannot run reports one failure here instead of many
    // later on.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path();
        // Many cases close their only window on purpose, by the Close button, by Ctrl+Q or at the
        // end of the countdown. With Qt's default setting the application would then quit, while
        // the cases that follow still need its event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        // The window behaves as on a desktop unless a case asks for no display.
        SetHeadless(false);
        // Pins the decimal point, the format in which expected texts such as "0.0" are written.
        // delayBox() switches to other formats and returns to this same pair.
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        // Takes the place of real boxes, which would wait for an answer that nobody gives here.
        // heldStderrLinesKeepTheirOrder() removes the handler for a while and puts it back.
        SetMessageBoxHandler([this](QMessageBox::Icon, const QString &title, const QString &text) {
            m_boxes << Box{title, text};
        });
        InstallErrorBoxHandler();
        // start() returns true only after the script has printed its port, so url() on the next
        // line already carries a usable one.
        QVERIFY(m_server.start());
        // Sends the uploads to the loopback server. Cases that want another behaviour of it,
        // /slowread or /fail, change the variable and put this value back at their end.
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    // Qt Test calls this before each data row as well, not just once per case, so rows of one
    // table cannot see one another's files or settings.
    void init()
    {
        // Every case starts from a fresh settings file and fresh fixture copies.
        QFile::remove(IniName());
        // CopyFixtures() deletes an existing copy first, so a file that an earlier case removed or
        // changed is whole again. Files not named here stay in the folder until the case that made
        // them deletes them.
        CopyFixtures(m_data, {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o"),
                              QStringLiteral("blankant.18o"), QStringLiteral("noant.18o"), QStringLiteral("three.zip"),
                              QStringLiteral("broken.zip")});
        // Replies that an earlier case had saved would otherwise pass for replies saved by the
        // current one. The names carry their own slash because they are appended to m_data
        // directly.
        for (const char *html : {"/static3h.html", "/short1h.html"})
            QFile::remove(m_data + QLatin1String(html));
        // Checks such as m_boxes.size() == 1 or requests().size() == 1 are absolute counts, so
        // both records have to be empty at the start.
        m_boxes.clear();
        m_server.forget();
    }

    void offscreenWithoutDisplay_data()
    {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<bool>("offscreen");
        // The only row in which the offscreen platform has to be chosen for the user: no platform
        // is named and neither kind of display is announced. One non-empty value is enough to turn
        // the answer to false.
        QTest::newRow("cron: nothing set") << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("X11 desktop") << QByteArray() << QByteArray(":0") << QByteArray() << false;
        QTest::newRow("Wayland desktop") << QByteArray() << QByteArray() << QByteArray("wayland-0") << false;
        // Whoever names a platform gets it, display or not.
        QTest::newRow("platform named") << QByteArray("xcb") << QByteArray() << QByteArray() << false;
        // False even though the platform named is the offscreen one: the choice is already made,
        // so there is nothing left to override.
        QTest::newRow("offscreen named") << QByteArray("offscreen") << QByteArray(":0") << QByteArray() << false;
    }
    void offscreenWithoutDisplay()
    {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(bool, offscreen);
        // The three values are passed as arguments, so the environment of the running test, whose
        // own platform was settled at start-up, needs no change.
        QCOMPARE(NeedsOffscreenPlatform(qpa, display, wayland), offscreen);
    }

    // Redirects descriptor 2 to a file, so the case sees what really arrives on stderr and when.
    // The contents are taken into variables along the way and compared only at the end.
    void heldStderrLinesKeepTheirOrder()
    {
        // Held lines wait until flushed or until holding ends; a box said on stderr comes after
        // the lines logged before it.
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("stderr.txt"));
        // Text still buffered for the real stderr has to go out before the switch, or it would
        // land in the file and spoil the comparisons.
        std::fflush(stderr);
        // A second descriptor for the original stderr; the dup2() further down uses it to put
        // descriptor 2 back.
        const int saved = ::dup(2);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(saved >= 0 && file >= 0);
        ::dup2(file, 2);
        ::close(file);
        // Opens the file anew at each call and returns everything written so far, not just the
        // latest part. The "(unreadable)" text keeps a failed open from looking like the empty
        // file that is expected while lines are held.
        const auto written = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
        };
        // Without a handler ReportError() writes to stderr, which is what this case wants to see.
        // The previous handler is kept to be put back below.
        const auto boxes = SetMessageBoxHandler(nullptr);
        HoldStderrLog(true);
        LogToStderr(QStringLiteral("one"));
        LogToStderr(QStringLiteral("two"));
        // Has to be read here, before the flush: the file only grows, so a later look could not
        // tell whether the two lines had really been held.
        const QByteArray whileHeld = written();
        FlushStderrLog();
        const QByteArray flushed = written();
        LogToStderr(QStringLiteral("three"));
        // Falls between "three" and "four", both logged while holding is on. The last comparison
        // wants the box text between them, which needs "three" written out ahead of it.
        ReportError(QStringLiteral("the box"));
        LogToStderr(QStringLiteral("four"));
        HoldStderrLog(false);
        LogToStderr(QStringLiteral("five"));
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        SetMessageBoxHandler(boxes);
        // The comparisons wait until stderr and the box handler are restored, because a failed
        // QCOMPARE returns from the function at once and would leave both diverted for the cases
        // that follow.
        QCOMPARE(whileHeld, QByteArray());
        QCOMPARE(flushed, QByteArray("one\ntwo\n"));
        const QByteArray name = QCoreApplication::applicationName().toUtf8();
        QCOMPARE(written(), "one\ntwo\nthree\n" + name + ": the box\nfour\nfive\n");
    }

    void logBeforeWindowDoesNothing()
    {
        // MainWindow is set by the constructor and cleared by the destructor, as the lines below
        // check. Its being null here also shows that no earlier case left a window alive.
        QVERIFY(MainWindow == nullptr);
        // With no window there is nowhere to write to, and the calls must come back quietly. The
        // text is not kept for later either: the window made next does not show it.
        LogToMainForm(QStringLiteral("before the window"));
        DbgToMainForm(QStringLiteral("before the window"));
        auto form = std::make_unique<QuorvelWindow>(Args());
        QCOMPARE(MainWindow, form.get());
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("before the window")));
        form.reset();
        QVERIFY(MainWindow == nullptr);
    }

    void controls_data()
    {
        // Literals streamed into a row are stored as QString, which suits these columns. The first
        // column is the object name used for the search; the row title may say more, as in
        // "btCancel is hidden".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("caption"); // "&" marks the mnemonic
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        const QString cfg = QStringLiteral("gbConfiguration");
        QTest::newRow("gbConfiguration") << cfg << "Form1" << "Configuration" << "" << true << true;
        QTest::newRow("eFilename") << "eFilename" << cfg << "" << "" << true << true;
        QTest::newRow("btBrowseFile") << "btBrowseFile" << cfg << "..." << "Choose the files to submit (Alt+B)" << true
                                      << true;
        QTest::newRow("eEmail") << "eEmail" << cfg << "" << "" << true << true;
        QTest::newRow("cbExtended") << "cbExtended" << cfg << "Extended &Output Format"
                                    << "Equivalent to selecting Extended Output on the OPUS submision page." << true
                                    << true;
        QTest::newRow("cbDebug") << "cbDebug" << cfg << "Extended Debug Loggin&g"
                                 << "Writes additional debug information to the log." << true << true;
        QTest::newRow("eProjectID") << "eProjectID" << cfg << ""
                                    << "Used to submit files to an OPUS Project. Do Not Use For Your Personal Projects!"
                                    << true << true;
        QTest::newRow("cbTest") << "cbTest" << cfg << "&Test Mode"
                                << "Evaluates command line and options, does not actually submit." << true << true;
        QTest::newRow("cbSaveLogFile") << "cbSaveLogFile" << cfg << "S&ave Log Files"
                                       << "Saves return values in .HTML log files with source observation files."
                                       << true << true;
        QTest::newRow("gbIFD") << "gbIFD" << cfg << "Intra File Delay" << "" << true << true;
        // For line edits the caption column holds the text in the field, so this row also fixes
        // the delay's starting value.
        QTest::newRow("eIFDelay") << "eIFDelay" << "gbIFD" << "0.0" << "" << true << true;
        QTest::newRow("eInc") << "eInc" << cfg << "" << "Comma delimited list of stations to include" << true << true;
        QTest::newRow("eExc") << "eExc" << cfg << "" << "Comma delimited list of stations to exclude" << true << true;
        QTest::newRow("btSubmit") << "btSubmit" << cfg << "&Submit" << "" << true << true;
        QTest::newRow("btCancel is hidden") << "btCancel" << cfg << "&Cancel" << "" << false << true;
        QTest::newRow("btClose") << "btClose" << cfg << "C&lose" << "" << true << true;
        // Disabled because no reply has been saved yet; viewResult() covers when it becomes usable
        // and when it stops being so.
        QTest::newRow("bViewResult is disabled") << "bViewResult" << cfg << "&View Result" << "" << true << false;
        QTest::newRow("Memo") << "Memo" << "Form1" << "" << "" << true << true;
        QTest::newRow("StatusBar") << "StatusBar" << "Form1" << "" << "" << true << true;
        QTest::newRow("Label1") << "Label1" << cfg << "Upload Data &File" << "" << true << true;
        QTest::newRow("Label2") << "Label2" << cfg << "&Project Identifier" << "" << true << true;
        QTest::newRow("Label3") << "Label3" << cfg << "&EMail Address" << "" << true << true;
        QTest::newRow("Label4") << "Label4" << cfg << "&Include" << "" << true << true;
        QTest::newRow("Label5") << "Label5" << "gbIFD" << "secon&ds" << "" << true << true;
        QTest::newRow("Label6") << "Label6" << cfg << "E&xclude" << "" << true << true;
    }
    // Checks one control per row on a window that is built but not shown. Only what the
    // constructor sets up is seen here, not what the start-up in show() does.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QuorvelWindow form(Args());
        // Searches the whole tree below the window, so a control is found whichever group it sits
        // in. That is why the parent is compared separately.
        auto *w = form.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        // Stays empty for a control that is none of the types below. The Memo and StatusBar rows
        // therefore expect an empty caption.
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        QCOMPARE(text, caption);
        QCOMPARE(w->toolTip(), hint);
        // isVisible() would be false for every control, as the window is not on the screen.
        // isHidden() tells only whether the control itself was hidden.
        QCOMPARE(!w->isHidden(), shown);
        QCOMPARE(w->isEnabled(), enabled);
        // Label5 carries the unit of the delay and is left out of the right alignment, but like
        // the other labels it must have a line edit as its buddy. Without a buddy the mnemonic in
        // its caption would lead nowhere.
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (name != QLatin1String("Label5"))
                QVERIFY(l->alignment() & Qt::AlignRight);
            // Every label's mnemonic leads to its field.
            QVERIFY(qobject_cast<QLineEdit *>(l->buddy()));
        }
    }

    // Pins the defaults a user meets on a first start. The sizes are lower bounds and not exact
    // values, since a larger font may need more room.
    void windowDesign()
    {
        QuorvelWindow form(Args());
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
        // The designed size and minimum, larger only where the font needs more room.
        QVERIFY(form.width() >= 790 && form.height() >= 407);
        QVERIFY(form.minimumWidth() >= 625 && form.minimumHeight() >= 375);
        // QWIDGETSIZE_MAX is Qt's value for "no limit", so the window can be enlarged freely.
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(form.cbExtended->isChecked());
        QVERIFY(!form.cbDebug->isChecked());
        QVERIFY(!form.cbTest->isChecked());
        QVERIFY(!form.cbSaveLogFile->isChecked());
        // Long lines wrap; nothing lies off to the right.
        QCOMPARE(form.Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(form.Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The memo asks for a fixed-pitch face; which face fontconfig then picks (and whether it
        // reports it as fixed) belongs to the machine, not to us.
        QVERIFY(form.Memo->font().fixedPitch());
        QCOMPARE(form.Memo->font().styleHint(), QFont::TypeWriter);
        QCOMPARE(form.Memo->font().pointSize(), 10);
        // Building the window must not start anything. The timer runs only after the start-up
        // found something to submit, as commandLineIntoWindow() checks; its 200 ms are also what
        // the short waits in later cases are measured against.
        QVERIFY(!form.SubmitTimer->isActive());
        QCOMPARE(form.SubmitTimer->interval(), 200);
        form.show();
        QVERIFY(form.isVisible());
        form.btClose->click();
        QVERIFY(!form.isVisible());
    }

    // The design's order: rows from top to bottom, and within a row from left to right.
    void designOrder()
    {
        QuorvelWindow form(Args());
        form.show();
        // The controls have different parents, and pos() is relative to the parent. Mapping to the
        // window gives coordinates that can be compared across groups.
        const auto at = [&form](QWidget *w) { return w->mapTo(&form, QPoint(0, 0)); };
        // btCancel is part of the last row although it is hidden at this point: it must still have
        // a position of its own between Submit and Close.
        const QList<QList<QWidget *>> rows = {
            {form.Label1, form.eFilename, form.RecentFilesButton, form.btBrowseFile},
            {form.Label3, form.eEmail, form.gbIFD},
            {form.cbExtended, form.cbDebug},
            {form.Label2, form.eProjectID, form.cbTest, form.cbSaveLogFile},
            {form.Label4, form.eInc, form.Label6, form.eExc},
            {form.btSubmit, form.btCancel, form.btClose, form.bViewResult},
        };
        // Below any real coordinate, so the first row passes even at y = 0. From then on each
        // row's first control must lie strictly lower than the one before it, and within a row x
        // must strictly grow.
        int lastTop = -1;
        for (const QList<QWidget *> &row : rows) {
            // The delay group spans the e-mail and option rows; the rest line up.
            QVERIFY2(at(row.first()).y() > lastTop, qPrintable(row.first()->objectName()));
            lastTop = at(row.first()).y();
            for (int i = 1; i < row.size(); ++i)
                QVERIFY2(at(row.at(i)).x() > at(row.at(i - 1)).x(), qPrintable(row.at(i)->objectName()));
        }
        // The check boxes stand in the columns of the fields above and beside them.
        QCOMPARE(at(form.cbExtended).x(), at(form.eEmail).x());
        QCOMPARE(at(form.cbTest).x(), at(form.cbDebug).x());
        QVERIFY(at(form.gbConfiguration).y() < at(form.Memo).y());
        QVERIFY(at(form.Memo).y() < at(form.StatusBar).y());
        // Tab goes the same way: top to bottom, left to right.
        const QList<QWidget *> tabs = {form.eFilename, form.RecentFilesButton, form.btBrowseFile, form.eEmail,
                                       form.eIFDelay, form.cbExtended, form.cbDebug, form.eProjectID, form.cbTest,
                                       form.cbSaveLogFile, form.eInc, form.eExc, form.btSubmit, form.btClose,
                                       form.bViewResult};
        for (int i = 1; i < tabs.size(); ++i) {
            // The focus chain also holds widgets that Tab does not stop at, so the loop passes
            // over those without Tab focus and those that are hidden, such as btCancel. The chain
            // is circular: at the latest the walk comes back to the control it started from.
            QWidget *next = tabs.at(i - 1)->nextInFocusChain();
            while (next && ((next->focusPolicy() & Qt::TabFocus) == 0 || next->isHidden()))
                next = next->nextInFocusChain();
            // A disabled control is exempt, because Tab skips it anyway. Here that concerns
            // bViewResult, which has no reply to show yet.
            QVERIFY2(next == tabs.at(i) || !tabs.at(i)->isEnabled(),
                     qPrintable(tabs.at(i - 1)->objectName() + QStringLiteral(" -> ")
                                + (next ? next->objectName() : QString())));
        }
    }

    void resizing_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("larger") << QSize(1100, 700);
        QTest::newRow("smaller than the minimum stops there") << QSize(300, 200);
    }
    void resizing()
    {
        QFETCH(QSize, requested);
        QuorvelWindow form(Args());
        form.show();
        const QSize before = form.size();
        const int memoHeight = form.Memo->height(), boxHeight = form.gbConfiguration->height();
        const int fileWidth = form.eFilename->width(), emailWidth = form.eEmail->width();
        form.resize(requested);
        // expandedTo() takes the larger value for each side. With a minimum of 625 by 375, a
        // request of 300 by 200 has to end at 625 by 375, while 1100 by 700 is taken as asked.
        QTRY_COMPARE(form.size(), requested.expandedTo(form.minimumSize()));
        // Differences, so that one set of checks serves both rows. They are negative when
        // shrinking: from 790 by 407 down to 625 by 375 they would be -165 and -32, and the memo
        // has to give up exactly that height.
        const int dw = form.width() - before.width(), dh = form.height() - before.height();
        // The memo takes the extra height and width; the configuration group only the width, the
        // file name field with it; the fields beside it keep their size.
        QCOMPARE(form.Memo->height(), memoHeight + dh);
        QCOMPARE(form.gbConfiguration->height(), boxHeight);
        QCOMPARE(form.eFilename->width(), fileWidth + dw);
        QCOMPARE(form.eEmail->width(), emailWidth);
        QVERIFY2(LayoutProblems(&form).isEmpty(), qPrintable(LayoutProblems(&form).join(QLatin1Char('\n'))));
    }

    void keys()
    {
        // The +t switch selects test mode, so the batches started here write lines to the memo and
        // upload nothing.
        auto form = Start(Args("-e", "me@example.org", "+t"));
        // Window shortcuts reach the active window only.
        form->activateWindow();
        // Without an active window the key clicks below would not reach the window's shortcuts,
        // and focusWidget() could not be relied on either.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->eFilename->setText(F(QStringLiteral("static3h.18o")));
        // Esc with nothing running does nothing.
        form->eEmail->setFocus();
        QTest::keyClick(form->eEmail, Qt::Key_Escape);
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("User attempts to abort")));
        // Return in any field starts the batch; focus comes back to that field afterwards.
        QTest::keyClick(form->eEmail, Qt::Key_Return);
        // No waiting is needed: the batch runs inside the handling of the key, so keyClick()
        // returns only when the batch is over.
        QVERIFY(MemoLines(*form).contains(TestLine(F(QStringLiteral("static3h.18o")))));
        QCOMPARE(QApplication::focusWidget(), form->eEmail);
        // Esc while a batch waits between two files acts as Cancel.
        form->eIFDelay->setText(QStringLiteral("30"));
        // A list typed into the box is separated by semicolons. Two files are needed, because the
        // delay comes between files and not after the last one.
        form->eFilename->setText(F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        // The delay is waited out in an event loop inside the keyClick() below, so this slot is
        // the place from which a key can be pressed meanwhile. UserAbort is set by the first Esc
        // and keeps the next delay texts from sending another.
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&form](const QString &s) {
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->UserAbort)
                QTest::keyClick(form->eInc, Qt::Key_Escape);
        });
        form->eInc->setFocus();
        QTest::keyClick(form->eInc, Qt::Key_Enter);
        QVERIFY(MemoLines(*form).contains(QStringLiteral("User attempts to abort by pressing Cancel button.")));
        // The file already handled is gone from the queue, and the one not reached stays for a
        // later Submit.
        QCOMPARE(form->FileList, F(QStringLiteral("short1h.18o")));
        QCOMPARE(QApplication::focusWidget(), form->eInc);
        // The slot would otherwise still react to status texts that appear while the window
        // closes.
        disconnect(form->StatusBar, nullptr, form.get(), nullptr);
        // Ctrl+Q closes.
        QTest::keyClick(form->eInc, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
    }

    // Where the focus is while a batch runs and once it has ended. The Space bar on the focused
    // button during the delay between two files must cancel (not close the window), and after the
    // batch must not start it again.
    void focusDuringAndAfterBatch_data()
    {
        QTest::addColumn<QString>("start");       // how the batch is started
        QTest::addColumn<QString>("during");      // focus while it runs
        QTest::addColumn<QString>("after");       // focus once it has ended
        // In the three rows that start from a button, the focus moves to Cancel for the length of
        // the batch and then to the file name box, where Space merely types a blank. A field from
        // which the batch was started keeps the focus throughout.
        QTest::newRow("Submit clicked with the mouse") << "click" << "btCancel" << "eFilename";
        QTest::newRow("Space on Submit") << "space" << "btCancel" << "eFilename";
        QTest::newRow("Return with Close focused") << "close" << "btCancel" << "eFilename";
        QTest::newRow("Return in the e-mail field") << "email" << "eEmail" << "eEmail";
    }
    void focusDuringAndAfterBatch()
    {
        QFETCH(QString, start);
        QFETCH(QString, during);
        QFETCH(QString, after);
        auto form = Start(Args("-e", "me@example.org", "+t"));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Long enough that the batch cannot reach the second file before the slot below has
        // cancelled it.
        form->eIFDelay->setText(QStringLiteral("30"));
        form->eFilename->setText(F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        QString focusDuring;
        // Runs during the wait between the two files. It notes where the focus is and then ends
        // the batch, once only, because UserAbort is set from then on.
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String(" Intra File Delay ")) || form->UserAbort)
                return;
            QWidget *focus = QApplication::focusWidget();
            focusDuring = focus ? focus->objectName() : QStringLiteral("(none)");
            // Space on Cancel cancels; on a field it types a blank; on Close it would end it all.
            if (focus == form->btCancel)
                QTest::keyClick(focus, Qt::Key_Space);
            else
                form->btCancel->click();
        });
        if (start == QLatin1String("click")) {
            QTest::mouseClick(form->btSubmit, Qt::LeftButton);
        } else if (start == QLatin1String("space")) {
            form->btSubmit->setFocus();
            QTest::keyClick(form->btSubmit, Qt::Key_Space);
        } else if (start == QLatin1String("close")) {
            // Return on the focused Close button has to start the batch; only Space or a click
            // presses the button itself.
            form->btClose->setFocus();
            QTest::keyClick(form->btClose, Qt::Key_Return);
        } else {
            form->eEmail->setFocus();
            QTest::keyClick(form->eEmail, Qt::Key_Return);
        }
        // The slot refers to local variables and to a running batch, so it is taken off before the
        // Space test further down.
        disconnect(form->StatusBar, nullptr, form.get(), nullptr);
        QCOMPARE(focusDuring, during);
        QVERIFY(form->isVisible());
        QVERIFY(MemoLines(*form).contains(QStringLiteral("User attempts to abort by pressing Cancel button.")));
        QVERIFY(form->btSubmit->isEnabled());
        QVERIFY(form->btCancel->isHidden());
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus ? focus->objectName() : QStringLiteral("(none)"), after);
        // Space now neither closes the window nor sends the files again.
        const int tests = form->Memo->toPlainText().count(QStringLiteral("*** TEST MODE ***"));
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY(form->isVisible());
        // Compared as a count, since the batch above has already left one such line in the memo.
        QCOMPARE(form->Memo->toPlainText().count(QStringLiteral("*** TEST MODE ***")), tests);
    }

    // The log is the program's: nothing can be typed into it, and Tab leaves it.
    void logIsReadOnly()
    {
        auto form = Start(Args());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Taken after the start-up has written its lines, so Backspace and Delete have text they
        // could remove.
        const QString text = form->Memo->toPlainText();
        form->Memo->setFocus();
        QCOMPARE(QApplication::focusWidget(), form->Memo);
        QTest::keyClicks(form->Memo, QStringLiteral("abc"));
        QTest::keyClick(form->Memo, Qt::Key_Backspace);
        QTest::keyClick(form->Memo, Qt::Key_Delete);
        QCOMPARE(form->Memo->toPlainText(), text);
        QVERIFY(form->Memo->isReadOnly());
        QTest::keyClick(form->Memo, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != form->Memo);
        QCOMPARE(form->Memo->toPlainText(), text);
        // The program still writes to it.
        form->Log(QStringLiteral("still logged"));
        QCOMPARE(MemoLines(*form).last(), QStringLiteral("still logged"));
    }

    // The Intra File Delay box takes a number of seconds in the user's format and nothing else.
    void delayBox_data()
    {
        // `typed` goes in one character at a time, `text` is what the box then holds, and
        // `acceptable` is whether the validator takes that as a finished entry. An empty box
        // counts as acceptable, as the first row shows.
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        const QChar dot = QLatin1Char('.'), comma = QLatin1Char(',');
        QTest::newRow("letters refused") << dot << "abc" << "" << true;
        QTest::newRow("seconds") << dot << "30" << "30" << true;
        QTest::newRow("fraction") << dot << "2.5" << "2.5" << true;
        // A refused character is dropped alone and typing goes on: "-1" leaves "1", "1e3" leaves
        // "13", and in "2.5.1" only the second point is lost, giving "2.51".
        QTest::newRow("no sign") << dot << "-1" << "1" << true;
        QTest::newRow("no exponent") << dot << "1e3" << "13" << true;
        QTest::newRow("one separator") << dot << "2.5.1" << "2.51" << true;
        QTest::newRow("no blanks") << dot << "2 5" << "25" << true;
        QTest::newRow("comma format") << comma << "2,5" << "2,5" << true;
        // Read as 25 there: kept for now, but not acceptable, and made "2,5" when the box is left.
        QTest::newRow("point under a comma format") << comma << "2.5" << "2.5" << false;
    }
    void delayBox()
    {
        QFETCH(QChar, decimal);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        // Set before the window is built. The second character is whichever of point and comma is
        // not the decimal one.
        SetNumberFormat({decimal, decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.')});
        auto form = Start(Args());
        // The box starts with "0.0"; without clearing it the typed characters would be added to
        // that.
        form->eIFDelay->clear();
        QTest::keyClicks(form->eIFDelay, typed);
        const QString got = form->eIFDelay->text();
        const bool accepted = form->eIFDelay->hasAcceptableInput();
        // A line edit calls fixup() when the box is left or Return is pressed. Calling it here on
        // a copy shows the corrected text without moving the focus: under a comma format "2.5" has
        // to become "2,5".
        QString fixed = got;
        if (const QValidator *validator = form->eIFDelay->validator())
            validator->fixup(fixed);
        // The format is put back before the comparisons, because a failing one returns at once and
        // would leave a comma format to the cases that follow.
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        QCOMPARE(got, text);
        QCOMPARE(accepted, acceptable);
        if (!acceptable)
            QCOMPARE(fixed, QString(text).replace(QLatin1Char('.'), decimal));
    }

    // A delay from the command line passes no validator: Submit says what the batch makes of it.
    void delayCheckedAtSubmit()
    {
        // Started by the timer and not by a click, so the results are waited for with QTRY.
        auto form = Start(Args("-e", "me@example.org", "+t", "+d", "abc", F(QStringLiteral("static3h.18o"))));
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(TestLine(F(QStringLiteral("static3h.18o")))), 60000);
        QVERIFY(MemoLines(*form).contains(QStringLiteral("!!! Intra File Delay 'abc' is not a number of seconds: the "
                                                         "batch waits 0.0 s between files.")));
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        // A plain delay says nothing.
        form->eIFDelay->setText(QStringLiteral("0.5"));
        form->btSubmit->click();
        // The one line about 'abc' from the first batch is still the only one: the second batch,
        // with 0.5, added none. The opening quote in the text searched for restricts the count to
        // this message.
        QCOMPARE(form->Memo->toPlainText().count(QStringLiteral("Intra File Delay '")), 1);
    }

    void dropFiles_data()
    {
        QTest::addColumn<QStringList>("dropped"); // names in the fixture folder; "/" for the folder itself
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("fileList");
        // "{D}" is replaced by the scratch folder in dropFiles(). A single file leaves FileList
        // empty, since the box names it in full; several files go into FileList and the box shows
        // only a summary.
        QTest::newRow("one file") << QStringList{QStringLiteral("static3h.18o")} << "{D}/static3h.18o" << "";
        QTest::newRow("a file and an archive")
            << QStringList{QStringLiteral("static3h.18o"), QStringLiteral("three.zip")}
            << "{D}/static3h.18o (+1 more)" << "{D}/static3h.18o;{D}/three.zip";
        // A folder is not something to submit: the box keeps what it had.
        QTest::newRow("a folder") << QStringList{QStringLiteral("/")} << "before.18o" << "";
    }
    void dropFiles()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, filename);
        QFETCH(QString, fileList);
        QuorvelWindow form(Args());
        form.show();
        form.eFilename->setText(QStringLiteral("before.18o"));
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(name == QLatin1String("/") ? m_data : F(name));
        QMimeData data;
        data.setUrls(urls);
        // The drag is played by sending the two events straight to the window. Entering is
        // accepted in the folder row as well; only the drop decides that there is nothing to take.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QCOMPARE(form.eFilename->text(), QString(filename).replace(QStringLiteral("{D}"), m_data));
        QCOMPARE(form.FileList, QString(fileList).replace(QStringLiteral("{D}"), m_data));
    }

    void recentFiles()
    {
        {
            auto form = Start(Args("-e", "me@example.org", "+t"));
            // Submitting short1h a second time must move it to the front and not list it twice, so
            // three batches leave two entries. Each click returns when its batch is over.
            for (const char *name : {"short1h.18o", "static3h.18o", "short1h.18o"}) {
                form->eFilename->setText(F(QString::fromLatin1(name)));
                form->btSubmit->click();
            }
            // Newest first, each once.
            QCOMPARE(form->RecentFiles, QStringList({F(QStringLiteral("short1h.18o")), F(QStringLiteral("static3h.18o"))}));
        }
        // The window of the block above is gone by now, and with it the list has been written to
        // the file.
        const IniFile ini(IniName());
        QCOMPARE(ini.ReadString(QStringLiteral("RECENT"), QStringLiteral("File1"), QString()), F(QStringLiteral("short1h.18o")));
        QCOMPARE(ini.ReadString(QStringLiteral("RECENT"), QStringLiteral("File2"), QString()), F(QStringLiteral("static3h.18o")));
        // The next start offers them in the drop-down; choosing one fills the box.
        auto form = Start(Args());
        QCOMPARE(form->RecentFiles.size(), 2);
        QMenu *menu = form->RecentFilesButton->menu();
        QVERIFY(menu);
        // Emits what Qt emits when a menu opens, so the entries can be examined and triggered
        // without a popup on the screen.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->data().toString(), F(QStringLiteral("static3h.18o")));
        QCOMPARE(menu->actions().at(1)->toolTip(), F(QStringLiteral("static3h.18o")));
        menu->actions().at(1)->trigger();
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("static3h.18o")));
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("Not found any more")));
    }

    // A run started in one folder with relative names (a wildcard and an archive) is kept with
    // absolute names: chosen later from anywhere else, it submits the same files.
    void recentEntryFromAnotherFolder()
    {
        // Back to the folder we came from however the case ends.
        const QString before = QDir::currentPath();
        // The current folder belongs to the whole process. The guard puts it back even when a
        // check fails and returns early.
        const auto back = qScopeGuard([before] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(m_data));
        QString entry;
        {
            // The pattern reaches the program unexpanded, as no shell is involved; the program has
            // to find the files itself, relative to the scratch folder.
            auto form = Start(Args("-e", "me@example.org", "+t", "*.18o", "three.zip"));
            // In test mode the summary is the one line that contains ">> ", so its appearance
            // marks the end of the batch.
            QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).filter(QStringLiteral(">> ")).size() == 1, 60000);
            // Left while the window still exists, so that the entry read next, and the list saved
            // later, cannot depend on the folder the run was started in.
            QVERIFY(QDir::setCurrent(before));
            QCOMPARE(form->RecentFiles.size(), 1);
            entry = form->RecentFiles.first();
        }
        const QStringList names = entry.split(QLatin1Char(';'));
        QStringList expected;
        // Built from the folder's content rather than a fixed list, because the pattern takes in
        // whatever .18o files are there.
        for (const QString &name : QDir(m_data).entryList({QStringLiteral("*.18o")}, QDir::Files))
            expected << F(name);
        expected << F(QStringLiteral("three.zip"));
        // Compared as sets, as the order in which a wildcard's matches come is not part of the
        // check. Only the archive's place is: it was named after the pattern, so it has to be
        // last.
        QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(names.last(), F(QStringLiteral("three.zip")));
        // Kept under the same keys as ever.
        QCOMPARE(IniFile(IniName()).ReadString(QStringLiteral("RECENT"), QStringLiteral("File1"), QString()), entry);

        auto form = Start(Args("-e", "me@example.org", "+t"));
        QMenu *menu = form->RecentFilesButton->menu();
        emit menu->aboutToShow();
        menu->actions().at(0)->trigger();
        // With the four .18o fixtures and the archive the entry holds five names, and the box
        // reads the first one followed by " (+4 more)".
        QCOMPARE(form->eFilename->text(), names.first() + QStringLiteral(" (+") + QString::number(names.size() - 1)
                                              + QStringLiteral(" more)"));
        const int linesBefore = MemoLines(*form).size();
        form->btSubmit->click();
        const QStringList lines = MemoLines(*form).mid(linesBefore);
        QVERIFY2(lines.filter(QStringLiteral("does not exist")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.filter(QStringLiteral("Not found any more")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        // Every .18o file was read, and the archive was opened (its files come from the scratch folder).
        for (const QString &name : names.mid(0, names.size() - 1))
            QVERIFY2(!lines.filter(name).isEmpty(), qPrintable(name));
        QVERIFY2(!lines.filter(QStringLiteral(" (from ") + F(QStringLiteral("three.zip")) + QLatin1Char(')')).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // An entry whose files have gone says so, in one line naming them, when it is chosen.
    void recentEntryWithFilesGone()
    {
        const QString entry = F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o"))
                              + QLatin1Char(';') + F(QStringLiteral("three.zip"));
        {
            // The settings are written directly, as an earlier run would have left them. The inner
            // block ends before the window is built and reads them.
            IniFile ini(IniName());
            ini.WriteString(QStringLiteral("RECENT"), QStringLiteral("File1"), entry);
            ini.UpdateFile();
        }
        QVERIFY(QFile::remove(F(QStringLiteral("short1h.18o"))));
        QVERIFY(QFile::remove(F(QStringLiteral("three.zip"))));
        auto form = Start(Args());
        QMenu *menu = form->RecentFilesButton->menu();
        emit menu->aboutToShow();
        menu->actions().at(0)->trigger();
        QCOMPARE(MemoLines(*form).last(), QStringLiteral("!!! Not found any more (2 of 3 in this recent entry): ")
                                              + F(QStringLiteral("short1h.18o")) + QStringLiteral(", ")
                                              + F(QStringLiteral("three.zip")));
    }

    // Lists kept before names were made absolute load as they are, relative names included.
    void earlierRecentListLoads()
    {
        {
            IniFile ini(IniName());
            ini.WriteString(QStringLiteral("RECENT"), QStringLiteral("File1"), QStringLiteral("site1.18o;site2.18o;sess2480.zip"));
            ini.WriteString(QStringLiteral("RECENT"), QStringLiteral("File2"), F(QStringLiteral("static3h.18o")));
            ini.UpdateFile();
        }
        auto form = Start(Args());
        // The relative names are kept as they stand: the entry does not say which folder they
        // belonged to, so nothing could be put in front of them.
        QCOMPARE(form->RecentFiles, QStringList({QStringLiteral("site1.18o;site2.18o;sess2480.zip"),
                                                 F(QStringLiteral("static3h.18o"))}));
    }

    // A long list made the drop-down wider than a screen: entries lose their middle, and show in
    // full (a file to a line) in their tooltips.
    void recentEntriesShortened()
    {
        // Forty names of which none exists. arg() replaces both %1 in the pattern with the same
        // number, so the entries run from day0/site0.18o to day39/site39.18o.
        QStringList files;
        for (int i = 0; i < 40; ++i)
            files << QStringLiteral("/survey/2018/project-with-a-long-name/day%1/site%1.18o").arg(i);
        const QString longEntry = files.join(QLatin1Char(';'));
        const QString shortEntry = QStringLiteral("/d/a&b.18o");
        {
            IniFile ini(IniName());
            ini.WriteString(QStringLiteral("RECENT"), QStringLiteral("File1"), longEntry);
            ini.WriteString(QStringLiteral("RECENT"), QStringLiteral("File2"), shortEntry);
            ini.UpdateFile();
        }
        auto form = Start(Args());
        QMenu *menu = form->RecentFilesButton->menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(menu->toolTipsVisible());
        // The limits are counted in average characters of the menu's own font, so they hold for
        // any font the machine picks: 80 for the text, and 100 for the menu with its margins.
        const QFontMetrics fm(menu->font());
        const QString shown = menu->actions().at(0)->text();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("/survey/2018/")));
        QVERIFY(shown.endsWith(QStringLiteral("site39.18o")));
        QVERIFY2(fm.horizontalAdvance(shown) <= fm.averageCharWidth() * 80, qPrintable(shown));
        QVERIFY2(menu->sizeHint().width() <= fm.averageCharWidth() * 100, qPrintable(QString::number(menu->sizeHint().width())));
        QCOMPARE(menu->actions().at(0)->toolTip(), files.join(QLatin1Char('\n')));
        // A short entry is shown whole; "&" is part of the name, not a mnemonic.
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("/d/a&&b.18o"));
        // Chosen, the entry is the full list.
        menu->actions().at(0)->trigger();
        // The shortened text is for display only: after the choice the window holds all forty
        // names, and the message below counts them as not found.
        QCOMPARE(form->eFilename->toolTip(), files.join(QLatin1Char('\n')));
        QVERIFY(MemoLines(*form).last().startsWith(QStringLiteral("!!! Not found any more (40 of 40 in this recent entry): ")));
    }

    void recentList_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("new entry first") << QStringList{QStringLiteral("a")} << "b" << QStringList{QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("known entry moves up") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << "b"
                                              << QStringList{QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("blank entry ignored") << QStringList{QStringLiteral("a")} << "  " << QStringList{QStringLiteral("a")};
        // A full list holds "1" to "10", newest first. Adding "new" must give "new" followed by
        // "1" to "9", so the oldest entry, "10", is the one to go.
        QStringList ten, expected{QStringLiteral("new")};
        for (int i = 1; i <= 10; ++i)
            ten << QString::number(i);
        expected += ten.mid(0, 9);
        QTest::newRow("at most ten") << ten << "new" << expected;
    }
    void recentList()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, entry);
        QFETCH(QStringList, result);
        QCOMPARE(AddRecent(list, entry), result);
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("on the screen: kept") << QRect(100, 100, 800, 450) << QRect(100, 100, 800, 450);
        // The first start of an earlier version put the title bar above the screen.
        QTest::newRow("title bar above the screen: centred") << QRect(10, -10, 800, 450) << QRect(240, 287, 800, 450);
        // The screens end at x = 1280 + 1920 = 3200, so only 200 of the 800 pixels would be
        // visible. The window is centred on the first screen and keeps its size: (1280 - 800) / 2
        // = 240 and (1024 - 450) / 2 = 287.
        QTest::newRow("title bar mostly off the right edge: centred") << QRect(3000, 100, 800, 450) << QRect(240, 287, 800, 450);
        // An empty rectangle means that no place was saved. The default 790 by 407 is centred:
        // (1280 - 790) / 2 = 245, and (1024 - 407) / 2 = 308.5, rounded down to 308.
        QTest::newRow("nothing saved: default size, centred") << QRect() << QRect(245, 308, 790, 407);
        // The size is cut down to the screen first, which leaves no margin to centre in, so the
        // corner ends at 0, 0.
        QTest::newRow("larger than the screen: clamped") << QRect(-3000, 0, 2000, 1500) << QRect(0, 0, 1280, 1024);
        QTest::newRow("on the second screen: kept") << QRect(1400, 50, 800, 450) << QRect(1400, 50, 800, 450);
    }
    void placement()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, placed);
        // Two screens side by side, the second starting where the first ends. PlaceOnScreens()
        // gets them as plain rectangles, so the case needs no real screens; the last argument is
        // the one on which a window is centred.
        const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
        QCOMPARE(PlaceOnScreens(saved, QSize(790, 407), screens, screens.first()), placed);
    }

    void firstStartCentred()
    {
        // No settings file yet: the form's default place in the corner is no saved place, and a
        // window manager that puts the inside of the window there hides the title bar.
        QuorvelWindow form(Args());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // frameGeometry() includes the title bar, which is the part that must not end up outside
        // the screen, and the available area leaves out panels.
        const QPoint off = form.frameGeometry().center() - screen.center();
        QVERIFY2(qAbs(off.x()) <= 10 && qAbs(off.y()) <= 30, qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));
    }

    void about()
    {
        const QString text = AboutText(QStringLiteral("Quorvel"), QStringLiteral("Ver: 1.2.3.4"), QuorvelWindow::AboutLibraries());
        QVERIFY(text.startsWith(QStringLiteral("Quorvel Ver: 1.2.3.4\n")));
        QVERIFY(text.contains(QStringLiteral("GPL-3.0-or-later")));
        // Each library has to begin a line of its own, indented by two blanks. Only the start of
        // the line is compared, so an updated library does not break the case.
        for (const char *library : {"\n  Qt 6.", "\n  libcurl ", "\n  libzip ", "\n  libarchive "})
            QVERIFY2(text.contains(QString::fromLatin1(library)), library);
        QuorvelWindow form(Args());
        form.show();
        QMenu *help = form.MenuBar->findChildren<QMenu *>().value(0);
        QVERIFY(help);
        QCOMPARE(help->title(), QStringLiteral("&Help"));
        // The box is caught by the handler set in initTestCase(), so trigger() returns at once and
        // the text can be read from m_boxes.
        help->actions().first()->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().title, QStringLiteral("About Quorvel"));
        QVERIFY(m_boxes.first().text.contains(QStringLiteral("libcurl ")));
    }

    void logAndStatus()
    {
        QuorvelWindow form(Args());
        // The window is not shown, so the memo is empty and these lines begin at index 0. A CR LF
        // pair has to give one line break, without a stray CR at the end of a line.
        form.Log(QStringLiteral("-- Returned from server: \r\nsome text...\r\n--"));
        QCOMPARE(MemoLines(form), QStringList({QStringLiteral("-- Returned from server: "),
                                                QStringLiteral("some text..."), QStringLiteral("--")}));
        form.Dbg(QStringLiteral("hidden debug"));
        QVERIFY(!form.Memo->toPlainText().contains(QStringLiteral("hidden debug")));
        // The box is consulted at the time of each call: the text refused above does not turn up
        // later, as the comparison below shows.
        form.cbDebug->setChecked(true);
        // The free functions reach this window through MainWindow, which the constructor has set;
        // the window need not be visible.
        DbgToMainForm(QStringLiteral("shown debug"));
        form.Err(QStringLiteral("an error"));
        LogToMainForm(QStringLiteral("from the core"));
        QCOMPARE(MemoLines(form).mid(3), QStringList({QStringLiteral("shown debug"), QStringLiteral("an error"),
                                                       QStringLiteral("from the core")}));
        form.Stat(QStringLiteral(" Intra File Delay 1.0/2.0"));
        QCOMPARE(form.StatusBar->currentMessage(), QStringLiteral(" Intra File Delay 1.0/2.0"));
        form.Stat(QString());
        QCOMPARE(form.StatusBar->currentMessage(), QString());

        // A server's or a file's text: terminal escapes, BEL, C1 controls and bidi overrides
        // show as escapes in the memo and on the status line; line breaks stay line breaks.
        const int before = MemoLines(form).size();
        form.Log(QStringLiteral("\x1b[31mred\x07\r\nx\u009B\u202Eyz"));
        QCOMPARE(MemoLines(form).mid(before),
                 QStringList({QStringLiteral("\\x1B[31mred\\x07"), QStringLiteral("x\\x9B\\u202Eyz")}));
        // The status line has only one line, so here line breaks are escaped as well: CR LF
        // becomes \x0D\x0A, and text from outside cannot pass for a message of its own.
        form.Stat(QStringLiteral("a\r\n>> OPUS accepted fake.18o\x1b"));
        QCOMPARE(form.StatusBar->currentMessage(), QStringLiteral("a\\x0D\\x0A>> OPUS accepted fake.18o\\x1B"));
    }

    void startWithoutArguments()
    {
        auto form = Start(Args());
        const QStringList lines = MemoLines(*form);
        QVERIFY(lines.first().startsWith(QStringLiteral("Quorvel Ver: ")));
        // Index of the first line after the version line and the usage text. The paths follow in
        // fixed order from there, so the checks hold when the usage text grows or shrinks.
        const int after = 1 + int(UsageLines().size());
        QCOMPARE(lines.mid(1, after - 1), UsageLines());
        QCOMPARE(lines.at(after), QStringLiteral("    Running from: ") + QCoreApplication::applicationFilePath());
        QCOMPARE(lines.at(after + 1), QStringLiteral("        Settings: ") + AppDataFolder(false) + QStringLiteral("Quorvel/"));
        QCOMPARE(lines.at(after + 2), QStringLiteral("     INIFilename: ") + IniName());
        QCOMPARE(lines.at(after + 3), QStringLiteral("     Temp Folder: ") + form->TempFolder);
        // No saved address: the check of the empty box still speaks.
        QCOMPARE(lines.at(after + 4), QStringLiteral("Email address '' is probably bad!"));
        QCOMPARE(IniFilename(), IniName());
        // A folder of this run's own below the temporary folder, private to the user.
        const QString prefix = UserTempFolder() + ScratchFolderPrefix();
        // Seven characters more than the prefix: six that make the folder's name its own, and the
        // closing slash.
        QVERIFY2(form->TempFolder.startsWith(prefix) && form->TempFolder.size() == prefix.size() + 7
                     && form->TempFolder.endsWith(QLatin1Char('/')),
                 qPrintable(form->TempFolder));
        // The mask covers the read, write and execute bits of the group and of others in QFile's
        // permission values. None of them may be set.
        QCOMPARE(QFileInfo(form->TempFolder).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(QFileInfo(form->TempFolder).isDir());
        // A second window (a second run) gets another; each goes with its window.
        const QString first = form->TempFolder;
        {
            auto second = Start(Args());
            QVERIFY(QFileInfo(second->TempFolder).isDir());
            QVERIFY(second->TempFolder != first);
            const QString secondFolder = second->TempFolder;
            // Ending the second window must remove its folder and no other; the first window's
            // folder is checked after the block.
            second.reset();
            QVERIFY(!QFileInfo::exists(secondFolder));
        }
        QVERIFY(QFileInfo(first).isDir());
        QVERIFY(!form->AutoRun);
        QVERIFY(!form->SubmitTimer->isActive());
        QCOMPARE(form->eFilename->text(), QString());
        QCOMPARE(form->FileList, QString());
    }

    void commandLineIntoWindow()
    {
        auto form = Start(Args("-e", "me@example.org", "+t", "+inc", "'abcd'", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o"))));
        QCOMPARE(form->FileList, F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        // The box shows what will be sent: the first file and how many follow, all in its tooltip.
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("static3h.18o")) + QStringLiteral(" (+1 more)"));
        QCOMPARE(form->eFilename->toolTip(),
                 F(QStringLiteral("static3h.18o")) + QLatin1Char('\n') + F(QStringLiteral("short1h.18o")));
        QCOMPARE(form->eEmail->text(), QStringLiteral("me@example.org"));
        // The quotes around the argument are stripped and the station name is put in capitals:
        // 'abcd' arrives as ABCD.
        QCOMPARE(form->eInc->text(), QStringLiteral("ABCD"));
        QVERIFY(form->cbTest->isChecked());
        QVERIFY(form->AutoRun);
        // Start-up only arms the timer, so the state of the window can be examined here before the
        // batch begins.
        QVERIFY(form->SubmitTimer->isActive());

        // The timer starts the batch by itself; test mode keeps the window open afterwards.
        const QString last = QStringLiteral("*** TEST MODE ***  Filename: '") + F(QStringLiteral("short1h.18o")) +
                             QStringLiteral("' would be submitted.");
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(last), 60000);
        // The last file's line appears before the batch has finished, so the state afterwards is
        // read only once Submit is usable again.
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QVERIFY(!form->SubmitTimer->isActive());
        QVERIFY(form->btCancel->isHidden());
        QVERIFY(form->isVisible());
        QCOMPARE(form->FileList, QString());
        QVERIFY(m_server.requests().isEmpty());
    }

    void chainedStartFails_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("box");
        QTest::newRow("no file") << Args("-7dl", "-e", "me@example.org")
                                 << "Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?";
        QTest::newRow("no e-mail address") << Args("-7dl", "{D}/static3h.18o")
                                           << "Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?";
        // The empty box text is a mark for chainedStartFails(), which replaces both the last
        // argument and the expected message in this row.
        QTest::newRow("wildcard") << Args("-7dl", "-e", "me@example.org", "{D}/*.zip")
                                  << "";
        // The search has expanded these before the chained start is checked; the argument as
        // given still refuses it, instead of submitting the first match.
        QTest::newRow("wildcard that matches files")
            << Args("-7dl", "-e", "me@example.org", "{D}/*.18o")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
        QTest::newRow("wildcard that matches nothing")
            << Args("-7dl", "-e", "me@example.org", "{D}/*.none")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
        QTest::newRow("wildcard after a plain file")
            << Args("-7dl", "-e", "me@example.org", "{D}/static3h.18o", "{D}/short?h.18o")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
    }
    void chainedStartFails()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, box);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_data);
        // A name with a wildcard character of its own survives the search and must be refused.
        QFile star(m_data + QStringLiteral("/st*r.zip"));
        // Made for each row, not only the one that names it, and removed at the end because init()
        // does not know the file.
        QVERIFY(star.open(QIODevice::WriteOnly));
        star.close();
        if (box.isEmpty()) {
            // From here on the argument names a real file whose name contains an asterisk, so a
            // refusal cannot come from a search that found nothing.
            args.last() = m_data + QStringLiteral("/st*r.zip");
            box = QStringLiteral("Quorvel: Wildcards are not allowed when chained from Ondra download tools!");
        }
        auto form = Start(args);
        // Decided during start-up, before Start() returns, so there is nothing to wait for.
        QVERIFY(form->ExitRequested());
        // The download tool that starts us expects 0.
        QCOMPARE(form->ExitCode(), 0);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, box);
        QVERIFY(!form->SubmitTimer->isActive());
        // Longer than the 200 ms of the start timer: a batch started by mistake would have begun
        // by the time the server's record is read.
        QTest::qWait(300);
        QVERIFY(m_server.requests().isEmpty());
        QFile::remove(m_data + QStringLiteral("/st*r.zip"));
    }

    void chainedStartLocksWindow()
    {
        // Saved options that the chained start must override.
        {
            // Leaves test mode, a delay of 7 seconds and debug logging in the settings file when
            // the block ends, along with the address that the second start relies on.
            auto first = Start(Args("-e", "me@example.org", "+t", "+d", "7"));
            first->cbDebug->setChecked(true);
        }
        // No -e here, so the address has to come from the saved settings. Of the two files only
        // the first may be taken.
        auto form = Start(Args("-7dl", F(QStringLiteral("static3h.18o")), F(QStringLiteral("short1h.18o"))));
        QVERIFY(!form->ExitRequested());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->FileList, F(QStringLiteral("static3h.18o")));
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("static3h.18o")));
        for (QWidget *w : {static_cast<QWidget *>(form->btBrowseFile), static_cast<QWidget *>(form->btSubmit),
                           static_cast<QWidget *>(form->gbIFD), static_cast<QWidget *>(form->cbTest),
                           static_cast<QWidget *>(form->cbDebug), static_cast<QWidget *>(form->cbSaveLogFile)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        // These options are hidden from the user in a chained start, so saved values could not be
        // noticed or changed. They must have the values of a plain run: a real upload, no debug
        // lines, and the reply saved.
        QVERIFY(!form->cbTest->isChecked());
        QVERIFY(!form->cbDebug->isChecked());
        QVERIFY(form->cbSaveLogFile->isChecked());
        QCOMPARE(form->eIFDelay->text(), QStringLiteral("0.0"));
        QVERIFY(form->SubmitTimer->isActive());

        // Only the first file is sent, its reply saved; no closing countdown afterwards.
        const QString done = QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("static3h.18o"));
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(done), 60000);
        // Cancel is hidden again once the batch is over, which comes after the line about the
        // completed file.
        QTRY_VERIFY_WITH_TIMEOUT(form->btCancel->isHidden(), 60000);
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(form->isVisible());
        QVERIFY(!form->StatusBar->currentMessage().startsWith(QStringLiteral(" Waiting before closing")));
        QVERIFY(form->bViewResult->isEnabled());
        // The reply file stands beside the observation file, under the same name with .html for
        // .18o.
        QCOMPARE(form->bViewResult->toolTip(), F(QStringLiteral("static3h.html")));
    }

    void browse_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("fileList");
        // Several files become the queue; the box shows the first and how many follow.
        QTest::newRow("three files") << QStringList({QStringLiteral("/obs/a.18o"), QStringLiteral("/obs/b.18o"),
                                                     QStringLiteral("/obs/c.18o")})
                                     << "/obs/a.18o (+2 more)" << "/obs/a.18o;/obs/b.18o;/obs/c.18o";
        QTest::newRow("one file") << QStringList({QStringLiteral("/obs/a.18o")}) << "/obs/a.18o" << "";
        // An empty list from the dialog means it was cancelled: the box and the queue must both
        // stay as they were.
        QTest::newRow("cancelled") << QStringList() << "/data/site2480.18o" << "queued.18o";
    }
    void browse()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, filename);
        QFETCH(QString, fileList);
        QuorvelWindow form(Args());
        // The box's content has to be split for the dialog into its folder, with the closing
        // slash, and the file name, so that browsing starts where the current file is.
        form.eFilename->setText(QStringLiteral("/data/site2480.18o"));
        form.FileList = QStringLiteral("queued.18o");
        QString askedFolder, askedName;
        form.BrowseDialog = [&](const QString &folder, const QString &name) {
            askedFolder = folder;
            askedName = name;
            return chosen;
        };
        form.btBrowseFile->click();
        QCOMPARE(askedFolder, QStringLiteral("/data/"));
        QCOMPARE(askedName, QStringLiteral("site2480.18o"));
        QCOMPARE(form.eFilename->text(), filename);
        QCOMPARE(form.FileList, fileList);
    }

    void cancelDuringDelayKeepsQueue_data()
    {
        QTest::addColumn<QString>("edit"); // what happens to the file name box before Submit
        QTest::newRow("box unchanged: the queue goes on") << "";
        // The file removed from the box was sent, and the typed one was not.
        QTest::newRow("another file typed: the typed one is sent") << "typed";
        QTest::newRow("box changed by a script: the box is sent") << "set";
    }
    void cancelDuringDelayKeepsQueue()
    {
        QFETCH(QString, edit);
        auto form = Start(Args("-e", "me@example.org", "+t", "+d", "30", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o")), F(QStringLiteral("blankant.18o"))));
        // Cancels in the wait after the first file, which leaves two in the queue. The UserAbort
        // test keeps it to one click.
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&form](const QString &s) {
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->UserAbort)
                form->btCancel->click();
        });
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral("User attempts to abort by pressing Cancel button.")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QVERIFY(form->btCancel->isHidden());
        // Without the first file, in the original order. The blank antenna in the last one plays
        // no part yet, as that file has not been looked at.
        QCOMPARE(form->FileList, F(QStringLiteral("short1h.18o")) + QLatin1Char(';') + F(QStringLiteral("blankant.18o")));
        QVERIFY(form->isVisible());

        // The box shows what is left of the queue.
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("short1h.18o")) + QStringLiteral(" (+1 more)"));

        // The next Submit goes on with the queue while the box still shows it; an edit of the box
        // drops it, and the box is what is sent.
        disconnect(form->StatusBar, nullptr, form.get(), nullptr);
        // The 30 seconds have done their work; with nothing left to cancel the wait, the next
        // batch would sit through them.
        form->eIFDelay->setText(QStringLiteral("0.0"));
        const QString other = F(QStringLiteral("static3h.18o"));
        if (edit == QLatin1String("typed")) {
            form->eFilename->setFocus();
            form->eFilename->selectAll();
            // The selected text is replaced by typing, as a user would do it. The queue has to be
            // dropped during the typing, before Submit is pressed.
            QTest::keyClicks(form->eFilename, other);
            QCOMPARE(form->FileList, QString());
            QVERIFY(MemoLines(*form).contains(
                QStringLiteral(" Queue dropped: the file name box was changed; Submit sends what it shows.")));
        } else if (edit == QLatin1String("set")) {
            // Here the text changes without a key press. What counts is that the Submit below
            // sends the file the box shows and not the old queue.
            form->eFilename->setText(other);
        }
        const int before = MemoLines(*form).size();
        form->btSubmit->click();
        const QStringList lines = MemoLines(*form).mid(before);
        const auto testLine = [](const QString &file) -> QString {
            return QStringLiteral("*** TEST MODE ***  Filename: '") + file + QStringLiteral("' would be submitted.");
        };
        if (edit.isEmpty()) {
            // Both files that were left have to be dealt with: one reaches the test mode line, the
            // other is skipped for its blank antenna name. The file sent before the cancel must
            // not come again.
            QVERIFY(lines.contains(testLine(F(QStringLiteral("short1h.18o")))));
            QVERIFY(lines.contains(QStringLiteral(" AntennaName is blank in ") + F(QStringLiteral("blankant.18o")) +
                                   QStringLiteral("! File skipped.")));
            QVERIFY(!lines.contains(testLine(other)));
        } else {
            QVERIFY2(lines.contains(testLine(other)), qPrintable(lines.join(QLatin1Char('\n'))));
            QVERIFY(!lines.contains(testLine(F(QStringLiteral("short1h.18o")))));
            QCOMPARE(lines.filter(QStringLiteral("*** TEST MODE ***")).size(), 1);
        }
        QCOMPARE(form->FileList, QString());
    }

    void startTimerDuringHandStartedBatch()
    {
        // Submit pressed by hand before the start timer ticks: the tick comes while the batch
        // waits between items, and must not run the queue a second time inside it.
        auto form = Start(Args("-e", "me@example.org", "+t", "+d", "30", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o")), F(QStringLiteral("blankant.18o"))));
        QVERIFY(form->SubmitTimer->isActive());
        // Waits until the start timer is no longer active, that is until its tick has come during
        // the batch, and only then cancels. Cancelling at the first delay text could end the batch
        // before the situation under test had come about.
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&form](const QString &s) {
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->SubmitTimer->isActive() &&
                !form->UserAbort)
                form->btCancel->click();
        });
        // Pressed at once after the start, well within the timer's 200 ms. The click returns when
        // the batch has been cancelled from the slot above.
        form->btSubmit->click();
        QVERIFY(!form->SubmitTimer->isActive());
        // One line means one pass: a second run of the queue inside the waiting batch would have
        // added its own.
        QCOMPARE(form->Memo->toPlainText().count(QStringLiteral("*** TEST MODE ***")), 1);
        QCOMPARE(form->FileList, F(QStringLiteral("short1h.18o")) + QLatin1Char(';') + F(QStringLiteral("blankant.18o")));
        QVERIFY(form->btSubmit->isEnabled());
        QVERIFY(form->btCancel->isHidden());
    }

    void closingCountdown_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("closes after the countdown") << false;
        QTest::newRow("Cancel during the countdown keeps it open") << true;
    }
    void closingCountdown()
    {
        QFETCH(bool, cancel);
        // Without +t this is a real upload to the loopback server; the countdown belongs to
        // automatic runs that sent their files.
        auto form = Start(Args("-e", "me@example.org", F(QStringLiteral("static3h.18o"))));
        bool counted = false;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String(" Waiting before closing ")))
                return;
            counted = true;
            if (cancel && !form->UserAbort)
                form->btCancel->click();
        });
        const QString done = QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("static3h.18o"));
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(done), 60000);
        if (cancel) {
            QTRY_VERIFY_WITH_TIMEOUT(form->btCancel->isHidden(), 60000);
            QVERIFY(form->isVisible());
            QVERIFY(form->btSubmit->isEnabled());
            // The status line said "Waiting before closing 1.1" for good after the countdown stopped.
            QCOMPARE(form->StatusBar->currentMessage(), QStringLiteral("Closing stopped: the window stays open."));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 60000);
        }
        // Checked in both rows, since a window that closed or stayed open without any countdown
        // would satisfy the checks above as well.
        QVERIFY(counted);
        QCOMPARE(m_server.requests().size(), 1);
    }

    // A key pressed in the countdown sent the same files again (two Returns, three POSTs).
    void countdownKeysSendNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void countdownKeysSendNothing()
    {
        QFETCH(int, key);
        auto form = Start(Args("-e", "me@example.org", F(QStringLiteral("static3h.18o"))));
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        int presses = 0;
        // Collects over all countdown texts: once Submit has been found usable it stays false.
        bool submitOffInCountdown = true;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String(" Waiting before closing ")))
                return;
            submitOffInCountdown = submitOffInCountdown && !form->btSubmit->isEnabled();
            // Twice, at whatever has the focus: the first stops the countdown, the second must
            // start nothing either.
            if (presses < 2) {
                // Counted before the keys are sent, because a key may change the status text and
                // so call this slot again from inside keyClick().
                ++presses;
                // Falls back to the window when no widget has the focus, as QTest needs a target.
                QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
                QTest::keyClick(target, Qt::Key(key));
                QTest::keyClick(target, Qt::Key(key));
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral("Closing stopped: the window stays open.")),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btCancel->isHidden(), 60000);
        QVERIFY(presses > 0);
        QVERIFY(submitOffInCountdown);
        QVERIFY(form->isVisible());
        QVERIFY(form->btSubmit->isEnabled());
        // Gives a batch started by the last key press time to show up at the server before the
        // requests are counted.
        QTest::qWait(300);
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(MemoLines(*form).count(QStringLiteral("Closing stopped: the window stays open.")), 1);
        QCOMPARE(form->StatusBar->currentMessage(), QStringLiteral("Closing stopped: the window stays open."));
    }

    // Cancel in the delay said "1 submitted ... (exit code 0)", named the second file nowhere and
    // let the countdown close the window.
    void cancelInDelayEndsRun()
    {
        // Two real uploads with 20 seconds between them, so that the cancel comes after one file
        // has been sent and before the next is begun.
        auto form = Start(Args("-e", "me@example.org", "+d", "20", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o"))));
        // Only ever goes from false to true, so a countdown that appeared briefly is still known
        // at the end.
        bool countdown = false;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            countdown = countdown || s.startsWith(QLatin1String(" Waiting before closing "));
            // The click is put off by a timer of zero, so it arrives in the event loop of the
            // waiting batch, as a user's click would, and not from inside the status bar's signal.
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->UserAbort)
                QTimer::singleShot(0, form->btCancel, [&form] { QTest::mouseClick(form->btCancel, Qt::LeftButton); });
        });
        // The cancelled file makes the exit code 1 although the other one went out. The bracket
        // with the code belongs to automatic runs; a batch started by hand ends its summary
        // without it, as in cancelAndCloseDuringSend().
        const QString summary = QStringLiteral(">> 1 submitted, 0 refused, 0 failed, 1 cancelled (exit code 1)");
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(summary), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled() && form->btCancel->isHidden(), 60000);
        QVERIFY(form->isVisible());
        QVERIFY(!countdown);
        QVERIFY(MemoLines(*form).contains(QStringLiteral("!!! NOT submitted (cancelled): ") + F(QStringLiteral("short1h.18o"))));
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(form->ExitCode(), 1);
    }

    void headlessRunLeavesPlace()
    {
        {
            // A place saved by an earlier run on a desktop. A window that was never really on a
            // screen has no place worth keeping and must not overwrite it.
            IniFile ini(IniName());
            ini.WriteInteger(QStringLiteral("FORM"), QStringLiteral("Top"), 123);
            ini.WriteInteger(QStringLiteral("FORM"), QStringLiteral("Left"), 77);
            ini.UpdateFile();
        }
        auto form = Start(Args("-e", "me@example.org", "+t", F(QStringLiteral("static3h.18o"))), true);
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral(
                                     ">> 1 would be submitted (test mode; nothing was sent), 0 refused, 0 failed (exit code 0)")),
                                 60000);
        // Ending the window writes the settings, so the file is read only after this.
        form.reset();
        const IniFile ini(IniName());
        // The default of -1 tells an entry that was removed from one that kept its value.
        QCOMPARE(ini.ReadInteger(QStringLiteral("FORM"), QStringLiteral("Top"), -1), 123);
        QCOMPARE(ini.ReadInteger(QStringLiteral("FORM"), QStringLiteral("Left"), -1), 77);
        // The rest is saved as ever.
        QCOMPARE(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("EMail"), QString()),
                 QStringLiteral("me@example.org"));
    }

    void longLinesWrap()
    {
        auto form = Start(Args());
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The 200 letters in a row offer no blank at which to break, so this line would run far to
        // the right if the text were not wrapped.
        const QString warning = QStringLiteral("!! ") + QString(40, QLatin1Char('x')) + QLatin1Char(' ')
                                + QString(200, QLatin1Char('y')) + QStringLiteral(": OPUS may not know it");
        form->Log(warning);
        QApplication::processEvents();
        // Counts the lines the layout made of the one logged paragraph: the text is still a single
        // block, shown on more than one line.
        const QTextBlock last = form->Memo->document()->lastBlock();
        QCOMPARE(last.text(), warning);
        QVERIFY2(last.layout()->lineCount() > 1, qPrintable(QString::number(last.layout()->lineCount())));
        QVERIFY(!form->Memo->horizontalScrollBar()->isVisible());
    }

    void brokenArchiveDoesNotStopBatch()
    {
        auto form = Start(Args("-e", "me@example.org", "+t", F(QStringLiteral("broken.zip")),
                               F(QStringLiteral("static3h.18o"))));
        QTRY_VERIFY_WITH_TIMEOUT(form->Memo->toPlainText().contains(TestLine(F(QStringLiteral("static3h.18o")))),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        // Searched in the whole text and not by line, because the reason after the colon comes
        // from the archive library and may vary.
        QVERIFY(form->Memo->toPlainText().contains(QStringLiteral("!!! Archive ") + F(QStringLiteral("broken.zip")) +
                                                   QStringLiteral(" cannot be opened: ")));
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(form->btCancel->isHidden());
        QCOMPARE(form->FileList, QString());
        // Test mode leaves the window open on a desktop; the run failed in part.
        QVERIFY(form->isVisible());
        // One of the two names could not be used, so the run counts as failed in part even though
        // the other file passed.
        QCOMPARE(form->ExitCode(), 1);
    }

    // Without a display every automatic run ends by itself, with the exit code of what happened.
    void headlessRunsEnd_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // The codes in this table: 0 when everything named went through, 1 when some of it was
        // refused or missing, 2 when no named file was there to work on.
        QTest::newRow("test mode") << Args("-e", "me@example.org", "+t", F(QStringLiteral("static3h.18o"))) << 0;
        QTest::newRow("test mode, a file refused")
            << Args("-e", "me@example.org", "+t", F(QStringLiteral("noant.18o")), F(QStringLiteral("static3h.18o")))
            << 1;
        QTest::newRow("test mode, a named file missing")
            << Args("-e", "me@example.org", "+t", F(QStringLiteral("gone.18o")), F(QStringLiteral("static3h.18o")))
            << 1;
        QTest::newRow("every named file missing") << Args("-e", "me@example.org", F(QStringLiteral("gone.18o"))) << 2;
        QTest::newRow("chained batch")
            << Args("-7dl", "-e", "me@example.org", F(QStringLiteral("static3h.18o"))) << 0;
        QTest::newRow("uploaded, no countdown") << Args("-e", "me@example.org", F(QStringLiteral("static3h.18o")))
                                                << 0;
    }
    void headlessRunsEnd()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        m_server.forget();
        auto form = Start(args, true);
        // The start-up has accepted the command line; the window must go by itself after the batch
        // and not because the start was refused.
        QVERIFY(!form->ExitRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 60000);
        QCOMPARE(form->ExitCode(), exitCode);
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral(" Waiting before closing ")));
        // No row has more than one file that can really be uploaded, and the test mode rows upload
        // nothing.
        QVERIFY(m_server.requests().size() <= 1);
    }

    void headlessStartWithNothingToDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("no arguments") << Args() << "!!! Nothing to submit: no file or wildcard on the command line.";
        QTest::newRow("switches only") << Args("-e", "me@example.org", "+t")
                                       << "!!! Nothing to submit: no file or wildcard on the command line.";
        // Test mode does not lift the need for an address: this row carries +t and is refused like
        // the one after it.
        QTest::newRow("no e-mail address")
            << Args("+t", F(QStringLiteral("static3h.18o")))
            << "!!! Nothing submitted: no plausible e-mail address on the command line (-e name@host).";
        QTest::newRow("no @ in the address")
            << Args("-e", "jdoe", F(QStringLiteral("static3h.18o")))
            << "!!! Nothing submitted: no plausible e-mail address on the command line (-e name@host).";
    }
    void headlessStartWithNothingToDo()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        auto form = Start(args, true);
        // Known as soon as Start() returns: with nobody there to fill in the fields, the start
        // ends at once with code 2 instead of waiting.
        QVERIFY(form->ExitRequested());
        QCOMPARE(form->ExitCode(), 2);
        QVERIFY(!form->SubmitTimer->isActive());
        QVERIFY(form->Memo->toPlainText().endsWith(why));
    }

    // An observation file of about `megabytes` MB: a fixture's header and observation lines.
    QString BigObservationFile(const QString &name, int megabytes)
    {
        // A helper although it stands among the slots: Qt Test runs only slots that take no
        // arguments and return nothing. It gives an empty string when a file cannot be opened.
        const QString path = F(name);
        QFile in(QuorvelFixture(QStringLiteral("static3h.18o")));
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return QString();
        out.write(in.readAll());
        const QByteArray line("  23619095.450 7 124119201.12345  96716255.77046  23619094.500 7        45.000  \n");
        QByteArray chunk;
        // Adds whole lines until the chunk reaches 1 MiB, so no line is cut where two chunks meet
        // and the file comes out slightly larger than the number asked for.
        while (chunk.size() < (1 << 20))
            chunk += line;
        for (int i = 0; i < megabytes; ++i)
            out.write(chunk);
        return path;
    }

    void cancelAndCloseDuringSend_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close the window") << true;
    }
    void cancelAndCloseDuringSend()
    {
        QFETCH(bool, close);
        // Large enough that the upload is still under way when the user gives up on it.
        const QString big = BigObservationFile(QStringLiteral("big.18o"), 48);
        QVERIFY(!big.isEmpty());
        // init() clears only the replies of its own fixtures, and the check further down needs to
        // know that no reply was saved.
        QFile::remove(F(QStringLiteral("big.html")));
        m_server.forget();
        // On this path the server notes how much of each body it took, which is read back through
        // received().
        qputenv("QUORVEL_UPLOAD_URL", m_server.url(QStringLiteral("/slowread")).toUtf8());
        auto form = std::make_unique<QuorvelWindow>(Args());
        form->show();
        form->eEmail->setText(QStringLiteral("me@example.org"));
        form->cbSaveLogFile->setChecked(true);
        form->eFilename->setText(big);
        QStringList uploading;
        bool barShown = false;
        QStringList barDisagrees;
        // Captures the whole part of the percentage and leaves the decimal: from "(37.4%)" it
        // takes 37, the number the bar has to show.
        const QRegularExpression percent(QStringLiteral("\\((\\d+)\\.\\d%\\)"));
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String("Uploading big.18o: ")))
                return;
            uploading << s;
            barShown = barShown || form->UploadBar->isVisible();
            // The bar shows the whole part of the text's percent.
            const QRegularExpressionMatch m = percent.match(s);
            // A text without a percentage is one for which the bar must still stand at 0.
            // Disagreements are collected and reported together at the end, since a failing check
            // inside the slot would not stop the case.
            if (m.hasMatch() ? m.captured(1).toInt() != form->UploadBar->value() : form->UploadBar->value() != 0)
                barDisagrees << s + QStringLiteral(" / bar ") + QString::number(form->UploadBar->value());
            // A few progress texts in, the user gives up on it.
            if (uploading.size() == 4)
                QTimer::singleShot(0, form.get(), [&form, close] {
                    // Reached once, at exactly the fourth text, and run from the event loop and
                    // not from within the progress report. Closing the window has to end the
                    // upload just as Cancel does.
                    if (close)
                        form->close();
                    else
                        form->btCancel->click();
                });
        });
        // Started from the event loop that the wait below runs, because the click returns only
        // when the batch has ended.
        QTimer::singleShot(0, form.get(), [&form] { form->btSubmit->click(); });
        if (close) {
            // Closing must cut the upload short and not wait for it to finish.
            QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral(">> 0 submitted, 0 refused, 0 failed, 1 cancelled")),
                                     60000);
            QVERIFY(form->isVisible());
            QVERIFY(form->btSubmit->isEnabled());
        }
        const QStringList lines = MemoLines(*form);
        QVERIFY2(lines.contains(QStringLiteral("!!! NOT submitted: ") + big + QStringLiteral(" (cancelled)")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("Submission is complete")));
        QVERIFY(!QFile::exists(F(QStringLiteral("big.html"))));
        QVERIFY(!form->bViewResult->isEnabled());
        QVERIFY(!form->UploadBar->isVisible());
        // While it went out, the status line and the bar followed it.
        QVERIFY(barShown);
        QVERIFY2(barDisagrees.isEmpty(), qPrintable(barDisagrees.join(QLatin1Char('\n'))));
        QVERIFY2(uploading.last().contains(QStringLiteral(" bytes (")), qPrintable(uploading.last()));
        // The server saw the body stop far short of its end.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.received().size(), 1, 30000);
        // For "received 1000 of 9000" the words at 1 and 3 are the two numbers. Less than half
        // received shows that sending really stopped, not just the display of it.
        const QStringList words = m_server.received().first().split(QLatin1Char(' '));
        QVERIFY2(words.value(1).toLongLong() < words.value(3).toLongLong() / 2, qPrintable(words.join(QLatin1Char(' '))));
        if (close) {
            // Closing saves the settings on the way out.
            form.reset();
            const IniFile ini(IniName());
            QCOMPARE(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("EMail"), QString()),
                     QStringLiteral("me@example.org"));
        }
        // The other cases expect the normal path. The large file is deleted as well, since init()
        // would leave it in the folder.
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
        QFile::remove(big);
    }

    void failedAutomaticRunStaysOpen()
    {
        // With a display, a run that failed in any part does not count down and close: the user
        // sees its summary. An earlier reply file survives the failure.
        QVERIFY(WriteFileBytes(F(QStringLiteral("static3h.html")), "the earlier good reply"));
        // The server answers with HTTP 500 on this path, so the upload goes through but counts as
        // failed.
        qputenv("QUORVEL_UPLOAD_URL", m_server.url(QStringLiteral("/fail")).toUtf8());
        auto form = Start(Args("-e", "me@example.org", "+log", F(QStringLiteral("static3h.18o"))));
        QStringList statuses;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) { statuses << s; });
        QTRY_VERIFY_WITH_TIMEOUT(
            MemoLines(*form).contains(QStringLiteral(">> 0 submitted, 0 refused, 1 failed (exit code 1)")), 60000);
        // Time for a countdown to begin, if the window were to start one after its summary.
        QTest::qWait(300);
        QVERIFY(form->isVisible());
        // The status line repeats the summary without the leading mark and without the exit code.
        QCOMPARE(form->StatusBar->currentMessage(), QStringLiteral("0 submitted, 0 refused, 1 failed"));
        for (const QString &s : std::as_const(statuses))
            QVERIFY2(!s.startsWith(QLatin1String(" Waiting before closing ")), qPrintable(s));
        QCOMPARE(form->ExitCode(), 1);
        QVERIFY(MemoLines(*form).contains(QStringLiteral("!!! NOT submitted: ") + F(QStringLiteral("static3h.18o")) +
                                          QStringLiteral(" (the server answered HTTP 500)")));
        QFile earlier(F(QStringLiteral("static3h.html")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        // The old reply must be untouched: a failed upload may neither replace it nor empty it.
        // View Result stays disabled even though this file exists, because the current run did not
        // save it.
        QCOMPARE(earlier.readAll(), QByteArray("the earlier good reply"));
        QVERIFY(!form->bViewResult->isEnabled());
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    void submitNeedsEmailAddress()
    {
        QuorvelWindow form(Args());
        form.show();
        m_server.forget();
        // Has no @, so it is refused by the check of the address before any file is looked at.
        form.eEmail->setText(QStringLiteral("jdoe at firm"));
        form.eFilename->setText(F(QStringLiteral("static3h.18o")));
        form.btSubmit->click();
        const QString line = QStringLiteral("Email address 'jdoe at firm' is probably bad!");
        QCOMPARE(MemoLines(form).last(), line);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, line);
        QVERIFY(form.btSubmit->isEnabled());
        // This is the heading a batch writes when it begins; its absence shows that Submit stopped
        // ahead of that.
        QVERIFY(!form.Memo->toPlainText().contains(QStringLiteral("-Submit----:-----------")));
        QTest::qWait(200);
        QVERIFY(m_server.requests().isEmpty());
    }

    void viewResult()
    {
        QTemporaryDir bin;
        // The script takes the place of the desktop's opener. It gets its instructions through the
        // environment: where to note the file it was given, and which exit code to end with.
        const QString opener = bin.path() + QStringLiteral("/fake-open.sh");
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("fake-open.sh")), opener));
        QFile(opener).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const QString record = bin.path() + QStringLiteral("/opened.txt");
        qputenv("QUORVEL_FAKE_OPEN_LOG", record.toUtf8());
        SetDesktopOpenProgram(opener);
        qunsetenv("QUORVEL_FAKE_OPEN_EXIT");

        QuorvelWindow form(Args());
        form.show();
        QVERIFY(!form.bViewResult->isEnabled());
        form.eEmail->setText(QStringLiteral("me@example.org"));
        form.cbSaveLogFile->setChecked(true);
        form.eFilename->setText(F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        // Returns after both uploads, so the button can be checked straight away.
        form.btSubmit->click();
        // Two uploads: the button names the second reply file.
        QVERIFY(form.bViewResult->isEnabled());
        QCOMPARE(form.bViewResult->toolTip(), F(QStringLiteral("short1h.html")));
        const QString memoBefore = form.Memo->toPlainText();
        form.bViewResult->click();
        // The opener is a separate process and the click does not wait for it, hence the waiting
        // for its record.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        const auto opened = [&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        // Waits again for the content, because the file may exist a moment before the path has
        // been written into it.
        QTRY_COMPARE_WITH_TIMEOUT(opened(), F(QStringLiteral("short1h.html")).toUtf8(), 30000);
        // A handler that worked adds nothing to the memo.
        QTest::qWait(300);
        QCOMPARE(form.Memo->toPlainText(), memoBefore);
        QVERIFY(m_boxes.isEmpty());

        // A handler that fails, or cannot start: the log says so, with the path to open by hand.
        qputenv("QUORVEL_FAKE_OPEN_EXIT", "3");
        // The button still leads to the same reply after a failure, so it can be tried again.
        form.bViewResult->click();
        const QString failed = QStringLiteral("!!! The desktop could not open ") + F(QStringLiteral("short1h.html"))
                               + QStringLiteral(" (") + opener + QStringLiteral(" ended with exit code 3). Open it by hand.");
        QTRY_COMPARE_WITH_TIMEOUT(MemoLines(form).last(), failed, 30000);
        qunsetenv("QUORVEL_FAKE_OPEN_EXIT");
        SetDesktopOpenProgram(bin.path() + QStringLiteral("/no-such-opener"));
        form.bViewResult->click();
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(form).last().endsWith(QStringLiteral(" could not be started). Open it by hand.")),
                                 30000);
        QVERIFY(m_boxes.isEmpty());

        // With the reply gone the window says so itself, before any opener comes into play.
        QVERIFY(QFile::remove(F(QStringLiteral("short1h.html"))));
        form.bViewResult->click();
        QCOMPARE(MemoLines(form).last(),
                 QStringLiteral("Result file ") + F(QStringLiteral("short1h.html")) + QStringLiteral(" does not exist."));
        SetDesktopOpenProgram(QString());

        // A new batch: View Result no longer points at the last batch's reply (it stayed on it
        // when this batch saved none).
        form.cbSaveLogFile->setChecked(false);
        form.eFilename->setText(F(QStringLiteral("static3h.18o")));
        form.btSubmit->click();
        QVERIFY(!form.bViewResult->isEnabled());
        QCOMPARE(form.bViewResult->toolTip(), QString());
    }

    void settingsKeptBetweenRuns()
    {
        QPoint pos;
        {
            // The window is ended with the block, which writes all of this to the settings file.
            // The arguments and the changes by hand below are saved alike.
            auto form = Start(Args("-e", "me@example.org", "+t", "-x", "+p", "PROJ1", "+inc", "abcd", "+exc", "efgh",
                                   "+log", "+d", "12"));
            form->cbDebug->setChecked(true);
            form->eFilename->setText(QStringLiteral("typed.18o"));
            form->resize(700, 500);
            form->move(40, 50);
            // Read back rather than taken as 40, 50, because a window manager may have put the
            // window somewhere else.
            pos = form->pos();
        }
        const IniFile ini(IniName());
        QCOMPARE(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Filename"), QString()),
                 QStringLiteral("typed.18o"));
        auto form = Start(Args());
        QCOMPARE(form->eEmail->text(), QStringLiteral("me@example.org"));
        QVERIFY(form->cbTest->isChecked());
        QVERIFY(!form->cbExtended->isChecked());
        QVERIFY(form->cbDebug->isChecked());
        QVERIFY(form->cbSaveLogFile->isChecked());
        QCOMPARE(form->eProjectID->text(), QStringLiteral("PROJ1"));
        QCOMPARE(form->eInc->text(), QStringLiteral("ABCD"));
        QCOMPARE(form->eExc->text(), QStringLiteral("EFGH"));
        // The file name is in the settings file, as checked above, but is not put back into the
        // box. The delay of 12 seconds does not return either: both belong to a single run.
        QCOMPARE(form->eFilename->text(), QString());
        QCOMPARE(form->eIFDelay->text(), QStringLiteral("0.0"));
        QCOMPARE(form->size(), QSize(700, 500));
        QCOMPARE(form->pos(), pos);
    }
};

// Supplies main() with an application object and runs the slots in the order they are declared.
// The moc output is included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestQuorvelWindow)
#include "test_quorvel_window.moc"
