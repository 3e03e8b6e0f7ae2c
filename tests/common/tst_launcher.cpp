/*
 * Tests ShellOpen by naming a small shell script as the program that opens files, then reading
 * back the working folder and arguments the script was started with. init() also installs a
 * handler that collects error boxes in a list, so nothing is shown on screen and failures can be
 * compared as text. Success is judged by the returned line and the script's record; failure by the
 * error text, one collected box and, where the script was in place, the absence of a record. The
 * temporary folder is shared by all tests, so init() removes the old record before each one.
 */
#include "launcher.h"
#include "numberformat.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

struct Box {
    QString title, text;
};

// Builds the text of the box for a failed start. The blank after the file name is there even when
// the parameters are empty.
QString ExpectedBox(const QString &file, const QString &params, const QString &folder, const QString &error)
{
    return u"ERROR.ShellExecute Link failed!: \r\n  '"_s + file + u' ' + params + u"'\r\n  in path: '"_s +
           folder + u"\r\n WinAPI Error: '"_s + error + u"'"_s;
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void errorText_data();
    void errorText();
    void opensExistingFile();
    void argumentsNeverGoThroughAShell();
    void relativeNameWithFolderPart();
    void parametersAndFolder();
    void missingFile();
    void handlerCannotStart();
    void workingFolderMissing();

private:
    // A stand-in for the desktop's open program: records its folder and arguments.
    QString WriteRecorder();
    QStringList WaitForRecord();

    // Filled by the handler set in init(); empty means that no error was reported.
    QList<Box> m_boxes;
    QTemporaryDir m_tmp;
};

// Qt Test runs this before each test function and each data row.
void TestLauncher::init()
{
    QVERIFY(m_tmp.isValid());
    m_boxes.clear();
    SetErrorBoxHandler([this](const QString &title, const QString &text) { m_boxes.append({title, text}); });
    // The process id in the result is grouped with these separators. Setting them here keeps the
    // check in opensExistingFile() independent of the machine's locale.
    SetNumberFormat({u',', u'.'});
    // A record left by an earlier test would end the wait in WaitForRecord() at once and be taken
    // for the new one.
    QFile::remove(m_tmp.filePath(u"record"_s));
}

// Runs after failed tests too. The handler captures this object, so it must not stay installed
// once the tests are over.
void TestLauncher::cleanup()
{
    SetErrorBoxHandler(nullptr);
    SetShellOpenProgram(QString());
}

QString TestLauncher::WriteRecorder()
{
    const QString script = m_tmp.filePath(u"recorder.sh"_s);
    const QString record = m_tmp.filePath(u"record"_s);
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The script writes its folder and then one argument per line to a ".part" file and renames
    // that at the end. The rename makes the record appear complete, so the waiting test can't read
    // half of it.
    f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record.toUtf8() +
            ".part' && mv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
    // Closed before use, because Linux refuses to execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

QStringList TestLauncher::WaitForRecord()
{
    // The wait lasts at most 200 * 50 ms = 10 seconds. After that the placeholder line is
    // returned, which matches none of the expected lists and so fails the comparison.
    const QString record = m_tmp.filePath(u"record"_s);
    // The recorder runs detached; wait until its record appears (never the case on failure).
    for (int i = 0; i < 200 && !QFile::exists(record); ++i)
        QTest::qWait(50);
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {u"<no record>"_s};
    // The record ends with a line feed, so "a\nb\n" splits into "a", "b" and an empty string; that
    // last one is dropped.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void TestLauncher::errorText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << u"ERROR.ShellExecute The operating system is out of memory or resources."_s;
    QTest::newRow("2") << 2 << u"ERROR.ShellExecute The specified file was not found."_s;
    QTest::newRow("3") << 3 << u"ERROR.ShellExecute The specified path was not found."_s;
    QTest::newRow("5") << 5
                       << u"ERROR.ShellExecute The operating system denied access to the specified file."_s;
    QTest::newRow("8") << 8 << u"ERROR.ShellExecute There was not enough memory to complete the operation."_s;
    QTest::newRow("11")
        << 11 << u"ERROR.ShellExecute The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."_s;
    QTest::newRow("26") << 26 << u"ERROR.ShellExecute A sharing violation occurred."_s;
    QTest::newRow("27") << 27 << u"ERROR.ShellExecute The filename association is incomplete or invalid."_s;
    QTest::newRow("28")
        << 28
        << u"ERROR.ShellExecute The DDE transaction could not be completed because the request "
           "timed out."_s;
    QTest::newRow("29") << 29 << u"ERROR.ShellExecute The DDE transaction failed."_s;
    QTest::newRow("30") << 30
                        << u"ERROR.ShellExecute The DDE transaction could not be completed because other DDE "
                           "transactions were being processed."_s;
    QTest::newRow("31") << 31
                        << u"ERROR.ShellExecute There is no application associated with the given filename "
                           "extension."_s;
    QTest::newRow("32") << 32 << u"ERROR.ShellExecute The specified dynamic-link library was not found."_s;
    // Numbers without a text of their own are named in a general sentence. 4, 1 and 12 lie right
    // beside listed numbers, so a lookup by range would be noticed.
    QTest::newRow("unlisted 4") << 4 << u"ERROR.ShellExecute Error number 4 was reported."_s;
    QTest::newRow("unlisted 1") << 1 << u"ERROR.ShellExecute Error number 1 was reported."_s;
    QTest::newRow("unlisted 12") << 12 << u"ERROR.ShellExecute Error number 12 was reported."_s;
}

void TestLauncher::errorText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(ShellErrorText(value), text);
}

void TestLauncher::opensExistingFile()
{
    const QString recorder = WriteRecorder();
    QVERIFY(!recorder.isEmpty());
    SetShellOpenProgram(recorder);
    QVERIFY(QDir(m_tmp.path()).mkdir(u"site"_s));
    const QString file = m_tmp.filePath(u"site/reply.html"_s);
    // The file only has to exist; an empty one will do.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    const QString result = ShellOpen(file, QString(), QString());
    // Everything behind this prefix must be the process id: one to three digits, then groups of
    // three after a dot. 12.345 passes, 12345 does not.
    const QString prefix = u"ShellExecute: "_s + file + u"  PID: "_s;
    QVERIFY2(result.startsWith(prefix), qPrintable(result));
    // The process id is digit-grouped like every count.
    QVERIFY2(
        QRegularExpression(u"^[1-9][0-9]{0,2}(\\.[0-9]{3})*$"_s).match(result.mid(prefix.size())).hasMatch(),
        qPrintable(result));
    QVERIFY(m_boxes.isEmpty());
    // Its own folder is the working folder; the file is the only argument.
    QCOMPARE(WaitForRecord(), (QStringList{m_tmp.filePath(u"site"_s), file}));
}

void TestLauncher::argumentsNeverGoThroughAShell()
{
    const QString recorder = WriteRecorder();
    SetShellOpenProgram(recorder);
    // Quotes, a semicolon and a $(...) in one file name: a shell given this text would run touch
    // and create pwned or pwned2.
    const QString file = m_tmp.filePath(u"a 'b' \"c\"; touch pwned $(touch pwned2).html"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString result = ShellOpen(file, QString(), QString());
    QVERIFY2(result.startsWith(u"ShellExecute: "_s + file), qPrintable(result));
    // Waiting for the record comes first, so the two checks below look only after the script has
    // run. Its working folder is the one searched, where such files would appear.
    QCOMPARE(WaitForRecord(), (QStringList{m_tmp.path(), file}));
    QVERIFY(!QFile::exists(m_tmp.filePath(u"pwned"_s)));
    QVERIFY(!QFile::exists(m_tmp.filePath(u"pwned2"_s)));
}

void TestLauncher::relativeNameWithFolderPart()
{
    const QString recorder = WriteRecorder();
    SetShellOpenProgram(recorder);
    QVERIFY(QDir(m_tmp.path()).mkpath(u"relative"_s));
    const QString file = m_tmp.filePath(u"relative/reply.html"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The name is relative to the current folder; its folder part is the working folder.
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_tmp.path()));
    const QString result = ShellOpen(u"relative/reply.html"_s, QString(), QString());
    // The current folder belongs to the whole process, so it is put back before any check can
    // leave the test.
    QDir::setCurrent(old);
    QVERIFY2(result.startsWith(u"ShellExecute: relative/reply.html  PID: "_s), qPrintable(result));
    QVERIFY(m_boxes.isEmpty());
    // The result line shows the name as it was given, but the script receives the absolute path,
    // since a relative one would no longer fit after the change of folder.
    QCOMPARE(WaitForRecord(), (QStringList{m_tmp.filePath(u"relative"_s), file}));
}

void TestLauncher::parametersAndFolder()
{
    const QString recorder = WriteRecorder();
    SetShellOpenProgram(recorder);
    QVERIFY(QDir(m_tmp.path()).mkpath(u"work"_s));
    const QString file = m_tmp.filePath(u"doc.txt"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString work = m_tmp.filePath(u"work"_s);
    // The parameter text is split into arguments: the quotes keep "two words" together and are
    // then removed. The folder given here takes precedence over the file's own.
    const QString result = ShellOpen(file, work, u"-x \"two words\""_s);
    QVERIFY2(result.startsWith(u"ShellExecute: "_s), qPrintable(result));
    QCOMPARE(WaitForRecord(), (QStringList{work, file, u"-x"_s, u"two words"_s}));
}

void TestLauncher::missingFile()
{
    const QString recorder = WriteRecorder();
    SetShellOpenProgram(recorder);
    const QString file = m_tmp.filePath(u"gone/reply.html"_s);
    const QString result = ShellOpen(file, QString(), u"-p"_s);
    QCOMPARE(result, ShellErrorText(2));
    QCOMPARE(m_boxes.size(), 1);
    // With no folder given, the box shows the file's own, ending in a slash.
    QCOMPARE(m_boxes.at(0).text, ExpectedBox(file, u"-p"_s, m_tmp.filePath(u"gone/"_s), ShellErrorText(2)));
    QVERIFY(!m_boxes.at(0).title.isEmpty());
    // The missing file must be noticed before the opener is started.
    QVERIFY(!QFile::exists(m_tmp.filePath(u"record"_s)));
}

void TestLauncher::handlerCannotStart()
{
    // The file exists, so the only thing that can fail is starting the program; this is reported
    // as error 31, no application for the file.
    SetShellOpenProgram(m_tmp.filePath(u"no-such-program"_s));
    const QString file = m_tmp.filePath(u"reply.html"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString result = ShellOpen(file, QString(), QString());
    QCOMPARE(result, ShellErrorText(31));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, ExpectedBox(file, QString(), m_tmp.path() + u'/', ShellErrorText(31)));
}

void TestLauncher::workingFolderMissing()
{
    const QString recorder = WriteRecorder();
    SetShellOpenProgram(recorder);
    const QString file = m_tmp.filePath(u"reply.html"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString folder = m_tmp.filePath(u"no-such-folder"_s);
    // The file is there but the requested folder is not: error 3, not 2. The box repeats the
    // folder as given, without a slash added.
    QCOMPARE(ShellOpen(file, folder, QString()), ShellErrorText(3));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, ExpectedBox(file, QString(), folder, ShellErrorText(3)));
    QVERIFY(!QFile::exists(m_tmp.filePath(u"record"_s)));
}

// ShellOpen is tested under a QCoreApplication alone, without a display.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
