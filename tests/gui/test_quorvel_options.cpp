// The uploader's command line, usage text, chained start and settings file, without the window.
#include "infoswitch.h"
#include "inifile.h"
#include "quorveloptions.h"
#include "recentlist.h"
#include "test_quorvel_support.h"

#include <QTest>

namespace {

// With the QString overload below, lets Lines take literals and QString values side by side;
// literals are read as UTF-8.
QString ToQ(const char *text)
{
    return QString::fromUtf8(text);
}
// Passes a QString through unchanged, so Lines needs no special case for it. The attribute keeps
// the compiler quiet when no call in this file picks this overload.
[[maybe_unused]] QString ToQ(const QString &text)
{
    return text;
}
// Runs each argument through the ToQ overload for its type and keeps the order. Lines("") is a
// list holding one empty string, which differs from QStringList(); the rows that expect no
// messages at all use the latter.
template <typename... A> QStringList Lines(const A &...items)
{
    return QStringList{ToQ(items)...};
}

// The option values in one line, so a row can say what it expects in one column.
QString Describe(const QuorvelOptions &o)
{
    // Booleans print as 0 or 1, so untouched options read
    // "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc=". The file name is left out on
    // purpose of the comparison: reading the settings clears it, so the tests compare it on their
    // own. A new option has to be added here and to the expected strings in the rows.
    return QStringLiteral("email=") + o.email + QStringLiteral("|ext=") + QString::number(o.extended) +
           QStringLiteral("|dbg=") + QString::number(o.debug) + QStringLiteral("|proj=") + o.projectId +
           QStringLiteral("|test=") + QString::number(o.test) + QStringLiteral("|log=") +
           QString::number(o.saveLogFile) + QStringLiteral("|delay=") + o.ifDelay + QStringLiteral("|inc=") + o.inc +
           QStringLiteral("|exc=") + o.exc;
}

} // namespace

// The tests share one temporary folder, m_dir, which initTestCase fills once and which goes away
// with the object. The settings tests write files of their own there (round.ini, text.ini,
// defaults.ini), so they do not disturb one another. Rows write the folder as {D} and the test
// functions put in the real path with Expand.
class TestQuorvelOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Replaces each {D} with the temporary folder: with /tmp/t as the folder,
    // "{D}/a.18o;{D}/b.18o" becomes "/tmp/t/a.18o;/tmp/t/b.18o". Text without the mark comes back
    // as it was, so switches and addresses can go through it too.
    QString Expand(const QString &text) const
    {
        QString out = text;
        out.replace(QStringLiteral("{D}"), m_dir.path());
        return out;
    }
    // Expands item by item, so the number and order of the items stay the same and an empty list
    // stays empty.
    QStringList Expand(const QStringList &lines) const
    {
        QStringList out;
        for (const QString &line : lines)
            out << Expand(line);
        return out;
    }
    // Creates an empty file, or empties an existing one; the folder must already be there. QVERIFY
    // returns from this helper alone, so after a failure the test is marked as failed but the
    // caller carries on with its next line.
    static void Touch(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    // Qt Test runs this before the other tests and skips them if it fails. The wildcard,
    // recent-file and unwritable-settings tests all rely on exactly this set of files, so adding a
    // match under obs changes the expected lists.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        CopyFixtures(m_dir.path(), {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o")});
        // obs/ holds matches in two cases, a subfolder, a folder named like a match and a hidden folder.
        const QString obs = m_dir.path() + QStringLiteral("/obs");
        // The empty name creates obs itself. The folder x.18o fits the mask *.18o, which shows
        // whether a search mistakes folders for files.
        for (const char *folder : {"", "/sub", "/x.18o", "/.hid"})
            QVERIFY(QDir().mkpath(obs + QLatin1String(folder)));
        // For the mask *.18o, a search of obs alone should give a.18o and B.18O; one with
        // subfolders adds sub/c.18o and x.18o/d.18o. The file notes.txt fails the mask and
        // .hid/e.18o lies in a hidden folder, so neither may turn up.
        for (const char *file : {"/a.18o", "/B.18O", "/notes.txt", "/sub/c.18o", "/x.18o/d.18o", "/.hid/e.18o"})
            Touch(obs + QLatin1String(file));
        // A name that itself holds a wildcard character.
        Touch(m_dir.path() + QStringLiteral("/star*.18o"));
    }

    // A row gives the arguments and the state before the call, then what ReadCommandLine must
    // leave in the options, the CommandLine and the two message lists. Values follow the order of
    // the columns, so a new column means a new value in each row.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("savedEmail");
        QTest::addColumn<bool>("preset"); // start with every option away from its design value
        QTest::addColumn<QString>("fileList");
        QTest::addColumn<bool>("sortItems"); // wildcard results come in file-system order
        // "*" alone: not compared. The wildcard rows need this, since which match comes first
        // depends on the file system.
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("flags"); // AutoRun, k7dl, IgnoreAnt, Recurse as 0/1
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("debug"); // "*" alone: not compared
        const QString me = QStringLiteral("me@example.org");
        // The options when nothing but the address differs from the design values; rows whose
        // switches change no other option share it.
        const QString plain =
            QStringLiteral("email=me@example.org|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc=");
        const QStringList any = Lines("*");

        QTest::newRow("no arguments: waits, and an empty address is called bad")
            << QStringList() << "" << false << "" << false << "" << "0000"
            << "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc="
            << Lines("Email address '' is probably bad!") << QStringList();
        QTest::newRow("file and e-mail start a run")
            << Lines("-e", "me@example.org", "{D}/static3h.18o") << "" << false << "{D}/static3h.18o" << false
            << "{D}/static3h.18o" << "1000" << plain << QStringList()
            << Lines(" eMail loaded from command line: 'me@example.org'.",
                     " File to process '{D}/static3h.18o' found on command line.",
                     " Automatic processing triggered by filename on command line.");
        QTest::newRow("saved e-mail is enough")
            << Lines("{D}/static3h.18o") << me << false << "{D}/static3h.18o" << false << "{D}/static3h.18o"
            << "1000" << plain << QStringList() << any;
        // The file is found and listed, but a run also needs a usable address, so the first flag
        // stays 0. The next row shows that text without an @ does not count as one.
        QTest::newRow("file without any e-mail waits")
            << Lines("{D}/static3h.18o") << "" << false << "{D}/static3h.18o" << false << "{D}/static3h.18o"
            << "0000" << "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc="
            << Lines("Email address '' is probably bad!") << any;
        QTest::newRow("e-mail without @ waits")
            << Lines("-e", "nobody", "{D}/static3h.18o") << "" << false << "{D}/static3h.18o" << false
            << "{D}/static3h.18o" << "0000" << "email=nobody|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc="
            << Lines("Email address 'nobody' is probably bad!") << any;
        // The file name option takes the first file of the list, here short1h.18o.
        QTest::newRow("files keep command-line order")
            << Lines("{D}/short1h.18o", "{D}/static3h.18o") << me << false << "{D}/short1h.18o;{D}/static3h.18o"
            << false << "{D}/short1h.18o" << "1000" << plain << QStringList() << any;
        // Switches are compared exactly: "-T" is a file name, missing, yet it still asks for a run.
        QTest::newRow("switches are case-sensitive")
            << Lines("-T") << me << false << "" << false << "" << "1000" << plain
            << Lines("File (from command line) not found: -T") << any;
        // A missing file is reported and dropped, yet the files that remain still start a run, and
        // the first one found becomes the file name.
        QTest::newRow("missing file is left out")
            << Lines("{D}/gone.18o", "{D}/static3h.18o") << me << false << "{D}/static3h.18o" << false
            << "{D}/static3h.18o" << "1000" << plain << Lines("File (from command line) not found: {D}/gone.18o")
            << any;
        QTest::newRow("+log takes no value: the file name follows")
            << Lines("+log", "{D}/static3h.18o") << me << false << "{D}/static3h.18o" << false
            << "{D}/static3h.18o" << "1000"
            << "email=me@example.org|ext=1|dbg=0|proj=|test=0|log=1|delay=0.0|inc=|exc=" << QStringList()
            << Lines(" Turned ON HTML Log File of results",
                     " File to process '{D}/static3h.18o' found on command line.",
                     " Automatic processing triggered by filename on command line.");
        // With nothing after it, -e replaces the saved address by an empty one. That is why the
        // run is not started here, although the same file with the saved address alone does start
        // one.
        QTest::newRow("value switch as the last argument takes an empty value")
            << Lines("{D}/static3h.18o", "-e") << me << false << "{D}/static3h.18o" << false
            << "{D}/static3h.18o" << "0000" << "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc="
            << Lines("Email address '' is probably bad!") << any;
        // For -x and +x the minus turns extended output off. Station lists lose their single or
        // double quotes and are put in capitals: 'abcd,efgh' becomes ABCD,EFGH. The messages come
        // in the order of the arguments, and with no file given there is no automatic run.
        QTest::newRow("setting switches")
            << Lines("+t", "-x", "+p", "PROJ1", "+d", "12.5", "+inc", "'abcd,efgh'", "+exc", "\"ijkl\"", "-a",
                     "+log", "+e", "you@example.org")
            << me << false << "" << false << "" << "0010"
            << "email=you@example.org|ext=0|dbg=0|proj=PROJ1|test=1|log=1|delay=12.5|inc=ABCD,EFGH|exc=IJKL"
            << QStringList()
            << Lines(" Test mode enabled.", " Extended output disabled from command line.",
                     " Project Name 'PROJ1' loaded from command line.", " Intra File Delay set: 12.5",
                     " Included station list loaded: 'ABCD,EFGH'", " Excluded station list loaded: 'IJKL'",
                     " Lack of Antenna definition in RINEX ignored. -a found on command line.",
                     " Turned ON HTML Log File of results", " eMail loaded from command line: 'you@example.org'.");
        // The preset moves the options away from their design values first, so a switch that did
        // nothing would show. Debug stays at 1 because no switch here touches it, and -p clears
        // the project without a message: seven switches, six lines.
        QTest::newRow("clearing switches")
            << Lines("-p", "-inc", "-exc", "-t", "-log", "-d", "+x") << me << true << "" << false << "" << "0000"
            << "email=me@example.org|ext=1|dbg=1|proj=|test=0|log=0|delay=0.0|inc=|exc=" << QStringList()
            << Lines(" Included station list cleared.", " Excluded station list cleared.", " Test mode disabled.",
                     " Turned OFF HTML Log File of results", " Intra File Delay cleared.",
                     " Extended output enabled from command line.");
        QTest::newRow("quoted file name")
            << Lines("\"{D}/static3h.18o\"") << me << false << "{D}/static3h.18o" << false << "{D}/static3h.18o"
            << "1000" << plain << QStringList() << any;
        // B.18O matches as well, so the mask ignores case. The expected items must be written in
        // sorted order, capitals before small letters, because the test sorts just the list it
        // got. The last flag is 1 although +r came too late to affect this search.
        QTest::newRow("wildcard before +r searches one folder")
            << Lines("{D}/obs/*.18o", "+r") << me << false << "{D}/obs/B.18O;{D}/obs/a.18o" << true << "*"
            << "1001" << plain << QStringList() << any;
        // The folder x.18o is no item itself, but the file inside it is; the hidden folder's file
        // stays out.
        QTest::newRow("wildcard after +r searches subfolders")
            << Lines("+r", "{D}/obs/*.18o") << me << false
            << "{D}/obs/B.18O;{D}/obs/a.18o;{D}/obs/sub/c.18o;{D}/obs/x.18o/d.18o" << true << "*" << "1001" << plain
            << QStringList() << any;
        // The search adds its result even when that is empty, hence the semicolon at the end: the
        // list splits into static3h.18o and an empty item. No error is reported for it.
        QTest::newRow("wildcard matching nothing leaves an empty item")
            << Lines("{D}/static3h.18o", "{D}/obs/*.zz") << me << false << "{D}/static3h.18o;" << false
            << "{D}/static3h.18o" << "1000" << plain << QStringList()
            << Lines(" File to process '{D}/static3h.18o' found on command line.",
                     "START Wildcard File Search: {D}/obs/*.zz", "END   Wildcard File Search",
                     " Automatic processing triggered by filename on command line.");
        QTest::newRow("two empty wildcards leave two empty items")
            << Lines("{D}/static3h.18o", "{D}/obs/*.zz", "{D}/obs/?.zz") << me << false << "{D}/static3h.18o;;"
            << false << "{D}/static3h.18o" << "1000" << plain << QStringList() << any;
        QTest::newRow("-7dl is noted")
            << Lines("-7dl") << me << false << "" << false << "" << "0100" << plain << QStringList()
            << Lines(" Passing from k70 tool.");
    }
    // Puts the options into the row's starting state, reads the arguments once and compares the
    // outcome piece by piece.
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, savedEmail);
        QFETCH(bool, preset);
        QFETCH(QString, fileList);
        QFETCH(bool, sortItems);
        QFETCH(QString, filename);
        QFETCH(QString, flags);
        QFETCH(QString, options);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, debug);

        QuorvelOptions o;
        o.email = savedEmail;
        // These values all differ from the design values, so a clearing switch has something to
        // undo: -d must turn "3" back into "0.0".
        if (preset) {
            o.projectId = QStringLiteral("P");
            o.inc = QStringLiteral("X");
            o.exc = QStringLiteral("Y");
            o.test = true;
            o.saveLogFile = true;
            o.ifDelay = QStringLiteral("3");
            o.extended = false;
            o.debug = true;
        }
        CommandLine cl;
        // ReadCommandLine has to start the list afresh. If it added to what was there, this text
        // would show up in the row without arguments, which expects an empty list.
        cl.fileList = QStringLiteral("left over");
        QStringList logged, debugged;
        Reporter r;
        r.log = [&](const QString &s) { logged << s; };
        // Drops the lines that begin with "  file: '", so the rows need not list them; the other
        // debug lines are kept in the order they arrive.
        r.debug = [&](const QString &s) {
            if (!s.startsWith(QLatin1String("  file: '")))
                debugged << s;
        };
        ReadCommandLine(Expand(args), o, cl, r);

        // Only the result is sorted; the expected list is split as written. Splitting keeps empty
        // items, so a surplus semicolon would still fail the comparison.
        if (sortItems) {
            QStringList items = cl.fileList.split(QLatin1Char(';'));
            items.sort();
            QCOMPARE(items, Expand(fileList).split(QLatin1Char(';')));
        } else {
            QCOMPARE(cl.fileList, Expand(fileList));
        }
        if (filename != QLatin1String("*"))
            QCOMPARE(o.filename, Expand(filename));
        // The booleans become digits in the order the flags column names: "1001" means AutoRun and
        // Recurse are set, k7dl and IgnoreAnt are not.
        const QString got = QString::number(cl.autoRun) + QString::number(cl.k7dl) + QString::number(cl.ignoreAnt) +
                            QString::number(cl.recurse);
        QCOMPARE(got, flags);
        QCOMPARE(Describe(o), options);
        QCOMPARE(logged, Expand(errors));
        if (debug != QStringList{QStringLiteral("*")})
            QCOMPARE(debugged, Expand(debug));
    }

    // The options column tells whether the check changed anything. The test starts with debug and
    // test on and a delay of 9; a refused or unchained start must leave them so, while a locked
    // one resets them.
    void chainedStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("savedEmail");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("fileList");
        QTest::addColumn<QString>("options");
        const QString me = QStringLiteral("me@example.org");
        QTest::newRow("not chained")
            << Lines("{D}/static3h.18o", "{D}/short1h.18o") << me << int(ChainCheck::NotChained)
            << "{D}/static3h.18o;{D}/short1h.18o"
            << "email=me@example.org|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
        // Without a file the command line asks for no run, which is what the check reports here; a
        // missing address in the next row has the same effect.
        QTest::newRow("chained without a file")
            << Lines("-7dl") << me << int(ChainCheck::NoAutoRun) << ""
            << "email=me@example.org|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
        QTest::newRow("chained without an e-mail address")
            << Lines("-7dl", "{D}/static3h.18o") << "" << int(ChainCheck::NoAutoRun) << "{D}/static3h.18o"
            << "email=|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
        // Locking cuts the list to the first file, turns debug and test off and the log file on,
        // and sets the delay back to 0.0.
        QTest::newRow("chained with two files submits the first, locked")
            << Lines("-7dl", "{D}/static3h.18o", "{D}/short1h.18o") << me << int(ChainCheck::Locked)
            << "{D}/static3h.18o" << "email=me@example.org|ext=1|dbg=0|proj=|test=0|log=1|delay=0.0|inc=|exc=";
        // A file with exactly this name exists in the folder, so the refusal comes from the
        // wildcard character and not from a missing file.
        QTest::newRow("chained with a wildcard in the chosen name")
            << Lines("-7dl", "{D}/star*.18o") << me << int(ChainCheck::Wildcard) << "{D}/star*.18o"
            << "email=me@example.org|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
        // The search turns the wildcard into plain names before the check; the argument as given
        // still refuses the start instead of submitting the first match.
        QTest::newRow("chained with a wildcard matching plain names")
            << Lines("-7dl", "{D}/static*.18o") << me << int(ChainCheck::Wildcard) << "{D}/static3h.18o"
            << "email=me@example.org|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
        // A wildcard in a later argument refuses the start too. The list is still cut to its first
        // name, short1h.18o, but the options keep their values.
        QTest::newRow("chained with a plain file, then a wildcard")
            << Lines("-7dl", "{D}/short1h.18o", "{D}/stat?c3h.18o") << me << int(ChainCheck::Wildcard)
            << "{D}/short1h.18o" << "email=me@example.org|ext=1|dbg=1|proj=|test=1|log=0|delay=9|inc=|exc=";
    }
    // CheckChainedStart works on the options and CommandLine that ReadCommandLine has filled and
    // may change both, so the order of the two calls matters and the comparisons come after them.
    void chainedStart()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, savedEmail);
        QFETCH(int, check);
        QFETCH(QString, fileList);
        QFETCH(QString, options);
        QuorvelOptions o;
        o.email = savedEmail;
        o.debug = true;
        o.test = true;
        o.ifDelay = QStringLiteral("9");
        CommandLine cl;
        ReadCommandLine(Expand(args), o, cl, Reporter());
        const ChainCheck got = CheckChainedStart(o, cl);
        QCOMPARE(int(got), check);
        QCOMPARE(cl.fileList, Expand(fileList));
        QCOMPARE(Describe(o), options);
        // In these two outcomes the list has been cut to one name, and the file name option must
        // hold that same name. The other outcomes may leave several files or none, so a comparison
        // with the whole list would not fit.
        if (got == ChainCheck::Locked || got == ChainCheck::Wildcard)
            QCOMPARE(o.filename, Expand(fileList));
    }

    void chainErrorTexts()
    {
        QCOMPARE(ChainErrorText(ChainCheck::NoAutoRun),
                 QStringLiteral("Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?"));
        QCOMPARE(ChainErrorText(ChainCheck::Wildcard),
                 QStringLiteral("Quorvel: Wildcards are not allowed when chained from Ondra download tools!"));
        // Locked is the outcome that lets the start go on, so it has no error text.
        QCOMPARE(ChainErrorText(ChainCheck::Locked), QString());
    }

    // Row numbers count from 1. The empty string in fifth place only holds the position of the
    // e-mail line, which usageText checks by its layout instead.
    void usageText_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        const QStringList rows = Lines(
            "--", "Command Line Syntax", "  Quorvel [options] filename1 [[filename2] .. [filenameN]]", "    options ",
            "", "          -p                       not an OPUS project (default)",
            "          +p projectID             is an OPUS project with specified ID",
            "          -x +x                    standard / extended output",
            "          -a                       ignore lack of antenna specification in RINEX",
            "          +r                       recurse subfolders",
            "          -d  +d ss                clear / set interfile delay to ss seconds",
            "          -t  +t                   clear / set test mode",
            "          -inc                     clear included station list",
            "          +inc \"abcd,efgh\"         include stations",
            "          -exc                     clear excluded station list",
            "          +exc \"ijkl,mnop\"         excluded stations",
            "          +log -log                enable / disable html log of server results to folder with OBS file.",
            "          --help -h                show this text and end",
            "          --version                show the version and end",
            "          filename_                an explicit filename or a wildecard",
            "NOTE: As of 1 September 2018 it is no longer possible to submit observation files from Windows XP.",
            "      Contact the NGS for assistance or questions with this issue.", "--");
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("row %1").arg(i + 1))) << i + 1 << rows.at(i);
        // Not a line of the text: a row number above 23 makes usageText check the number of lines.
        // When a usage line is added or removed, this 24 and the two 23s below change with it.
        QTest::newRow("past the last row") << 24 << "";
    }
    void usageText()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        const QStringList lines = UsageLines();
        if (row > 23) {
            QCOMPARE(lines.size(), 23);
        } else if (row == 5) {
            // The example address is ours; its description lines up with the rows below.
            const QString line = lines.at(4);
            // The prefix is 13 characters long, the address fills the next 16 and six blanks
            // follow, so the description starts at 13 + 16 + 6 = 35. The trimmed length of 16
            // proves that the address has no blank at either end.
            QVERIFY(line.startsWith(QLatin1String("          -e ")));
            QCOMPARE(line.indexOf(QLatin1String("specify user email")), 35);
            QCOMPARE(line.mid(13, 16).trimmed().size(), 16);
            QVERIFY(line.mid(13, 16).contains(QLatin1Char('@')));
            QCOMPARE(line.mid(29, 6), QStringLiteral("      "));
        } else {
            QCOMPARE(lines.at(row - 1), text);
        }
    }

    void infoSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<InfoSwitch>("which");
        QTest::newRow("--help") << Lines("--help") << InfoSwitch::Help;
        QTest::newRow("-h") << Lines("-h") << InfoSwitch::Help;
        QTest::newRow("--version") << Lines("--version") << InfoSwitch::Version;
        QTest::newRow("after switches and a file") << Lines("-e", "me@example.org", "site.18o", "--help") << InfoSwitch::Help;
        QTest::newRow("no arguments") << QStringList() << InfoSwitch::None;
        // Switches are case-sensitive: "-H" is a file name, as every unknown switch is.
        QTest::newRow("-H is a file name") << Lines("-H") << InfoSwitch::None;
        QTest::newRow("--HELP is a file name") << Lines("--HELP") << InfoSwitch::None;
        QTest::newRow("-v is a file name") << Lines("-v") << InfoSwitch::None;
        // The first one given is answered.
        QTest::newRow("--version, then -h") << Lines("--version", "-h") << InfoSwitch::Version;
        QTest::newRow("-h, then --version") << Lines("-h", "--version") << InfoSwitch::Help;
        // The value of a switch that takes one is that value, whatever it reads like.
        QTest::newRow("project named -h") << Lines("+p", "-h") << InfoSwitch::None;
        QTest::newRow("address --help") << Lines("-e", "--help") << InfoSwitch::None;
        QTest::newRow("address --version") << Lines("+e", "--version") << InfoSwitch::None;
        // The first -h is the delay's value and is passed over; the second stands on its own and
        // is answered.
        QTest::newRow("delay -h, then -h") << Lines("+d", "-h", "-h") << InfoSwitch::Help;
        QTest::newRow("include list -h") << Lines("+inc", "-h", "+exc", "--help") << InfoSwitch::None;
    }
    void infoSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(InfoSwitch, which);
        // ValueSwitches names the switches whose next argument is a value. Without that list, a
        // project called -h would bring up the help.
        QCOMPARE(FindInfoSwitch(args, ValueSwitches()), which);
    }

    // The line has two forms: an entry with a single name gives just that name, one with several
    // also gives how many are gone out of how many. An empty line means nothing is missing.
    void missingRecentFiles_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("line");
        QTest::newRow("every file there") << "{D}/static3h.18o;{D}/short1h.18o" << "";
        QTest::newRow("one file, gone") << "{D}/gone.18o" << "!!! Not found any more: {D}/gone.18o";
        QTest::newRow("two of four gone, in entry order")
            << "{D}/static3h.18o;{D}/gone.18o;{D}/short1h.18o;{D}/sess2480.zip"
            << "!!! Not found any more (2 of 4 in this recent entry): {D}/gone.18o, {D}/sess2480.zip";
        QTest::newRow("wildcard that still matches") << "{D}/obs/*.18o" << "";
        // A wildcard counts as one item, however many files it might match, and "(no match)" marks
        // it as a mask rather than a lost file.
        QTest::newRow("wildcard that matches nothing")
            << "{D}/obs/*.21o;{D}/static3h.18o"
            << "!!! Not found any more (1 of 2 in this recent entry): {D}/obs/*.21o (no match)";
        QTest::newRow("folder gone") << "{D}/nowhere/*.18o" << "!!! Not found any more: {D}/nowhere/*.18o (no match)";
        // Empty items (left by wildcards that found nothing) are no names.
        QTest::newRow("empty items") << ";{D}/static3h.18o;;" << "";
    }
    void missingRecentFiles()
    {
        QFETCH(QString, entry);
        QFETCH(QString, line);
        // Both sides go through Expand, since the line repeats the full paths of the entry.
        QCOMPARE(MissingRecentFilesLine(Expand(entry)), Expand(line));
    }

    // Relative names of a recent entry mean the files of the folder they were given in.
    void absoluteRecentEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("kept");
        QTest::newRow("relative names") << "a.18o;sub/b.18o;sess2480.zip" << "/data/obs"
                                        << "/data/obs/a.18o;/data/obs/sub/b.18o;/data/obs/sess2480.zip";
        QTest::newRow("absolute names stay") << "/x/a.18o;/y/b.18o" << "/data" << "/x/a.18o;/y/b.18o";
        QTest::newRow("wildcard keeps its mask") << "*.18o;site?.zip" << "/data/obs"
                                                 << "/data/obs/*.18o;/data/obs/site?.zip";
        // The first name is taken from the given folder: /data/obs/../raw/./a.18o becomes
        // /data/raw/a.18o. Absolute names are tidied in the same way but ignore the folder.
        QTest::newRow("dots resolved") << "../raw/./a.18o;/x/../y/b.18o" << "/data/obs"
                                       << "/data/raw/a.18o;/y/b.18o";
        // Blanks around a name go, and items left empty vanish, unlike in the command line's file
        // list, which keeps them.
        QTest::newRow("blanks and empty items dropped") << " a.18o ;;  ; b.18o;" << "/d" << "/d/a.18o;/d/b.18o";
        // An empty entry must stay empty and not turn into the folder itself.
        QTest::newRow("empty entry") << "" << "/d" << "";
    }
    void absoluteRecentEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, folder);
        QFETCH(QString, kept);
        QCOMPARE(AbsoluteRecentEntry(entry, folder), kept);
    }

    void bannerLine()
    {
        // Compares just the fixed start, so a change of version does not break the test.
        QVERIFY(BannerLine().startsWith(QStringLiteral("Quorvel Ver: ")));
    }

    // Each value written differs from its default, so a key that is lost or misread comes back as
    // the default and fails the comparison.
    void settingsRoundTrip()
    {
        const QString ini = m_dir.path() + QStringLiteral("/round.ini");
        WindowPlacement p;
        p.top = 20;
        p.left = 30;
        p.height = 500;
        p.width = 900;
        QuorvelOptions o;
        o.filename = QStringLiteral("/data/a.18o;/data/b.18o");
        o.email = QStringLiteral("me@example.org");
        o.extended = false;
        o.debug = true;
        o.projectId = QStringLiteral("PROJ1");
        o.test = true;
        o.saveLogFile = true;
        o.ifDelay = QStringLiteral("12.5");
        o.inc = QStringLiteral("ABCD,EFGH");
        o.exc = QStringLiteral("IJKL");
        QVERIFY(WriteQuorvelSettings(ini, p, o));

        // Looks at the stored values directly, because ReadQuorvelSettings would hide some of
        // them: the file name is written but not taken back.
        const IniFile file(ini);
        QCOMPARE(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Filename"), QString()), o.filename);
        QCOMPARE(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("ExtendedOutput"), QString()),
                 QStringLiteral("0"));
        QCOMPARE(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("SaveLogFile"), QString()),
                 QStringLiteral("1"));
        QCOMPARE(file.ReadString(QStringLiteral("FORM"), QStringLiteral("Width"), QString()), QStringLiteral("900"));
        // The delay is never kept.
        QVERIFY(!file.ValueExists(QStringLiteral("OPTIONS"), QStringLiteral("IFDelay")));

        WindowPlacement p2;
        QuorvelOptions o2;
        ReadQuorvelSettings(ini, p2, o2);
        QCOMPARE(p2.top, 20);
        QCOMPARE(p2.left, 30);
        QCOMPARE(p2.height, 500);
        QCOMPARE(p2.width, 900);
        // Brings the written options to what a reader should get, so that Describe can compare the
        // rest in one go.
        o.filename.clear(); // the file name box always starts empty
        o.ifDelay = QStringLiteral("0.0");
        QCOMPARE(Describe(o2), Describe(o));
        QCOMPARE(o2.filename, QString());
    }

    void settingsFileText()
    {
        // Key names, their sections and their order as another program reading this file sees
        // them: a round trip through our own reader would not notice a misspelled key, since keys
        // are compared ignoring case.
        const QString ini = m_dir.path() + QStringLiteral("/text.ini");
        QFile::remove(ini);
        WindowPlacement p;
        p.top = 20;
        p.left = 30;
        p.height = 500;
        p.width = 900;
        QuorvelOptions o;
        o.filename = QStringLiteral("/data/a.18o");
        o.email = QStringLiteral("me@example.org");
        o.extended = true;
        o.debug = false;
        o.projectId = QStringLiteral("PROJ1");
        o.test = true;
        o.saveLogFile = false;
        o.ifDelay = QStringLiteral("12.5");
        o.inc = QStringLiteral("ABCD");
        o.exc = QStringLiteral("EFGH");
        QVERIFY(WriteQuorvelSettings(ini, p, o));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Lines must end in CR LF: with a bare LF the text would stay in one piece and the
        // comparison would fail. Removing the empty items afterwards means that blank lines and
        // the final line end do not count.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        QCOMPARE(lines, Lines("[FORM]", "Top=20", "Left=30", "Height=500", "Width=900", "[OPTIONS]",
                              "Filename=/data/a.18o", "EMail=me@example.org", "ExtendedOutput=1", "Project=PROJ1",
                              "Debug=0", "TestMode=1", "Inc=ABCD", "Exc=EFGH", "SaveLogFile=0"));
    }

    // The placement column reads top, left, height, width; 10,10,407,790 are the defaults.
    void settingsDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("options");
        // A null text means that no file is written at all, which is not the same as an empty
        // file.
        QTest::newRow("missing file") << QString() << "10,10,407,790"
                                      << "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc=";
        QTest::newRow("unreadable numbers keep the defaults")
            << "[FORM]\r\nTop=high\r\nWidth=\r\n[OPTIONS]\r\nDebug=maybe\r\nExtendedOutput=x\r\n" << "10,10,407,790"
            << "email=|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc=";
        QTest::newRow("any nonzero number is true")
            << "[OPTIONS]\r\nDebug=5\r\nTestMode=-1\r\nExtendedOutput=0\r\n" << "10,10,407,790"
            << "email=|ext=0|dbg=1|proj=|test=1|log=0|delay=0.0|inc=|exc=";
        QTest::newRow("file name is never read")
            << "[OPTIONS]\r\nFilename=/data/a.18o\r\nEMail=me@example.org\r\n" << "10,10,407,790"
            << "email=me@example.org|ext=1|dbg=0|proj=|test=0|log=0|delay=0.0|inc=|exc=";
    }
    void settingsDefaults()
    {
        QFETCH(QString, text);
        QFETCH(QString, placement);
        QFETCH(QString, options);
        const QString ini = m_dir.path() + QStringLiteral("/defaults.ini");
        // The rows share this name, so a file left by an earlier row must go before the
        // missing-file case can hold.
        QFile::remove(ini);
        if (!text.isNull()) {
            // The file object ends with this block, which closes the file and writes out its
            // contents before ReadQuorvelSettings opens it.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        WindowPlacement p;
        QuorvelOptions o;
        ReadQuorvelSettings(ini, p, o);
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(p.top).arg(p.left).arg(p.height).arg(p.width), placement);
        QCOMPARE(Describe(o), options);
        QCOMPARE(o.filename, QString());
    }

    void unwritableSettingsAreSwallowed()
    {
        // A folder cannot be replaced by a file: the write fails, quietly.
        const QString ini = m_dir.path() + QStringLiteral("/obs");
        // obs was created as a folder by initTestCase and holds files. The false result is how the
        // caller learns that nothing was saved.
        QVERIFY(!WriteQuorvelSettings(ini, WindowPlacement(), QuorvelOptions()));
    }
};

// Runs with a QCoreApplication, so these tests need no display, and code reached from here must
// not create widgets.
QTEST_GUILESS_MAIN(TestQuorvelOptions)
#include "test_quorvel_options.moc"
