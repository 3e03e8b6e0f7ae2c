// The quorvel program itself, run headless: a failed chained start ends with exit code 0 after its
// error box, an automatic run uploads and ends by itself with the exit code of what happened, its
// log following on stderr, and a start with nothing to do ends at once with code 2.
#include "inifile.h"
#include "loopback.h"
#include "quorveloptions.h"
#include "scratchfolder.h"
#include "smalldisk.h"
#include "test_quorvel_support.h"

#include <optional>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The slots share one folder of fixtures and one loopback server, so a test that counts requests
// calls forget() before its run. Settings persist between runs too: a test that depends on what is
// or is not saved passes its own XDG_CONFIG_HOME, while the others share the one inherited from
// the test process.
class TestQuorvelProcess : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Requests pile up here across the tests until forget() is called. A run that must be told
    // apart from a simultaneous one gets a server of its own, as in
    // twoRunsAtOnceKeepToTheirOwnFiles.
    QuorvelServer m_server;

    // Builds a path in the shared folder without checking that anything exists there.
    QString F(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // The defaults are what Finish returns for a run that had to be killed: exitCode -1 matches no
    // expected code, while crashed stays false. A timeout therefore shows up in the comparison of
    // the exit code, not in the check for a crash.
    struct Run {
        int exitCode = -1;
        bool crashed = false;
        QStringList stderrLines;
        QString stdoutText;
    };
    // Starts the program as cron would: no display and no platform named, so it must pick the
    // offscreen platform by itself.
    void StartQuorvel(QProcess &p, const QStringList &args, const QString &url = QString(),
                      const QMap<QString, QString> &extraEnv = {})
    {
        // The child inherits the whole environment of the test process, including XDG_CONFIG_HOME,
        // unless extraEnv replaces an entry.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The extras go in first, so the removals and the upload address below win over them: an
        // extra DISPLAY or QUORVEL_UPLOAD_URL would have no effect.
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // An empty url means the shared server. The variable is set on each start, so a value
        // inherited from the caller's shell cannot decide where the upload goes.
        env.insert(QStringLiteral("QUORVEL_UPLOAD_URL"), url.isEmpty() ? m_server.url() : url);
        p.setProcessEnvironment(env);
        // This returns without waiting for the program; the caller must keep p alive and pass it
        // to Finish. Both runs of twoRunsAtOnceKeepToTheirOwnFiles depend on that to overlap.
        p.start(QStringLiteral(QUORVEL_EXE), args);
    }
    // The run of a started program once it has ended (at most two minutes).
    static Run Finish(QProcess &p)
    {
        Run run;
        // waitForFinished also returns false for a process that has already ended, so the state is
        // asked first. Without that, a run that ended in the caller's own waiting loop would be
        // taken for a timeout and lose its output.
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(120000)) {
            // The second wait reaps the killed process, so that p is not destroyed while it still
            // runs. The output read so far is dropped.
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitCode();
        // The exit code means something only after a normal exit, which is why most tests check
        // crashed before they compare the code.
        run.crashed = p.exitStatus() != QProcess::NormalExit;
        // Empty parts are kept: output that ends in a newline yields an empty last entry, and no
        // output at all yields one empty string. Tests that look at the end of the list must strip
        // those first.
        run.stderrLines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
        run.stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        return run;
    }
    // Blocks until the program has ended, so runs started through here never overlap.
    Run RunQuorvel(const QStringList &args, const QString &url = QString(),
                   const QMap<QString, QString> &extraEnv = {})
    {
        QProcess p;
        StartQuorvel(p, args, url, extraEnv);
        return Finish(p);
    }
    // A ZIP of `names`, each a copy of static3h.18o with a comment line that names it.
    bool MakeZip(const QString &zip, const QStringList &names)
    {
        // The fixture is there only after initTestCase has copied it.
        QFile fixture(F(QStringLiteral("static3h.18o")));
        if (!fixture.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = fixture.readAll();
        // The comment line goes in right after the first line, which has to stay first. If the
        // text had no newline, indexOf would give -1 and the offset 0, putting the comment at the
        // very front.
        const qsizetype afterVersion = text.indexOf('\n') + 1;
        // Python sees "-c" as sys.argv[0], the archive as sys.argv[1], and then name and path in
        // turn. For two files, argv[2::2] picks entries 2 and 4 (the names) and argv[3::2] entries
        // 3 and 5 (the paths).
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    for name, path in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                        "        z.write(path, name)\n"),
                         zip};
        // The copies on disk carry the prefix "source-", but the archive stores them under the
        // bare name. For "runa1.18o" the text "sent as runa1.18o" has 17 characters and is padded
        // with 43 blanks, so COMMENT starts in column 61, where the header labels of this format
        // belong. A text longer than 60 would not be cut and would push the label to the right.
        for (const QString &name : names) {
            const QString path = m_dir.path() + QStringLiteral("/source-") + name;
            // f is closed at the end of each pass, which flushes the copy before Python reads it.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(text.left(afterVersion)
                    + QByteArray("sent as ").append(name.toLatin1()).leftJustified(60, ' ') + "COMMENT\n"
                    + text.mid(afterVersion));
            args << name << path;
        }
        QProcess python;
        python.start(QStringLiteral("python3"), args);
        // False when python3 cannot be started, takes longer than a minute or ends with an error,
        // for instance on an exception in the script.
        return python.waitForFinished(60000) && python.exitCode() == 0;
    }
    // The file names of the upload bodies a server got, sorted; "!" marks one whose file part
    // does not hold its own comment line.
    static QStringList SentNames(const QuorvelServer &server)
    {
        QStringList names;
        static const QRegularExpression filename(QStringLiteral("filename=\"([^\"]*)\""));
        for (const QByteArray &body : server.requests()) {
            // Takes the first filename in the body. A body without one gives an empty name, which
            // matches no expected entry and so fails the comparison in the caller.
            const QString name = filename.match(QString::fromLatin1(body)).captured(1);
            // The name comes from the form's header and the comment from the file's content.
            // Comparing the two catches a run that sends the right name with the content of
            // another run's file.
            const QByteArray comment = QByteArray("sent as ") + name.toLatin1();
            names << (body.contains(comment) ? name : QStringLiteral("!") + name);
        }
        // Sorting makes the result independent of the order of arrival; callers compare it with
        // lists that are already in ascending order.
        names.sort();
        return names;
    }
    // The run scratch folders left in the temporary folder of the tests.
    static QStringList ScratchFoldersLeft()
    {
        // Hidden and system entries are asked for as well, so a leftover is found whatever its
        // kind. A folder with this prefix that belongs to another process using the same temporary
        // folder would be counted too.
        return QDir(QDir::tempPath())
            .entryList({ScratchFolderPrefix() + QLatin1Char('*')},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // The settings file a run with XDG_CONFIG_HOME at `config` keeps.
    static QString IniIn(const QString &config)
    {
        // The file is named after the executable, with any suffix of the executable kept: one
        // called "quorvel" gives "/Quorvel/quorvel.ini" below config.
        return config + QStringLiteral("/Quorvel/") + QFileInfo(QStringLiteral(QUORVEL_EXE)).fileName()
               + QStringLiteral(".ini");
    }
    static QString Joined(const Run &run) { return run.stderrLines.join(QLatin1Char('\n')); }
    // Compared with whole lines of the log, so it must match the program's wording to the last
    // character.
    static constexpr QLatin1StringView kSavedTestMode{
        "Test mode is on (from the saved settings): nothing will be sent; -t turns it off"};

private slots:
    // Qt Test runs this before the other slots and skips them all if a check here fails, so they
    // may rely on the folder, the fixtures and the server.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        CopyFixtures(m_dir.path(), {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o"),
                                    QStringLiteral("noant.18o"), QStringLiteral("broken.zip")});
        // An existing, empty file whose name really holds an asterisk. The chained start must
        // refuse it because of the character, not because the file is missing.
        QFile star(F(QStringLiteral("st*r.18o")));
        QVERIFY(star.open(QIODevice::WriteOnly));
        QVERIFY(m_server.start());
    }

    void chainedStartEnds_data()
    {
        // "{D}" in an argument stands for the shared folder; the test function puts the real path
        // in before it starts the program. The other data tables here use the same mark.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("box");
        QTest::newRow("no file")
            << QStringList{QStringLiteral("-7dl"), QStringLiteral("-e"), QStringLiteral("me@example.org")}
            << "Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?";
        QTest::newRow("wildcard in the chosen name")
            << QStringList{QStringLiteral("-7dl"), QStringLiteral("-e"), QStringLiteral("me@example.org"),
                           QStringLiteral("{D}/st*r.18o")}
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
    }
    void chainedStartEnds()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, box);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_dir.path());
        const Run run = RunQuorvel(args);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        // The box speaks on stderr and is answered at once; the log came before it.
        bool boxSeen = false;
        // Only the end of the line is compared, so text in front of the box's message does no
        // harm.
        for (const QString &line : run.stderrLines)
            boxSeen = boxSeen || line.endsWith(box);
        QVERIFY2(boxSeen, qPrintable(run.stderrLines.join(QLatin1Char('\n'))));
        // The usage text is there but the heading of the submission table is not: the run stopped
        // before it began a batch.
        QVERIFY(run.stderrLines.contains(QStringLiteral("Command Line Syntax")));
        QVERIFY(!run.stderrLines.contains(QStringLiteral("-Submit----:-----------")));
    }

    void automaticRunClosesItself()
    {
        m_server.forget();
        // "+log" asks for the server's replies to be saved next to the observation files, which
        // the checks for static3h.html and short1h.html rely on. With no extra environment given,
        // the run stores its options in the shared settings.
        const Run run = RunQuorvel({QStringLiteral("-e"), QStringLiteral("me@example.org"), QStringLiteral("+log"),
                                    F(QStringLiteral("static3h.18o")), F(QStringLiteral("short1h.18o"))});
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        const QStringList &err = run.stderrLines;
        // Matches a whole line, so the counts and the exit code in it must agree with the code
        // returned above.
        QVERIFY(err.contains(QStringLiteral(">> 2 submitted, 0 refused, 0 failed (exit code 0)")));
        // Nobody sees the status line: the upload's progress shows on stderr now and then.
        QVERIFY2(!err.filter(QRegularExpression(QStringLiteral("^Uploading static3h\\.18o: "))).isEmpty(),
                 qPrintable(err.join(QLatin1Char('\n'))));
        // Nobody could press Cancel: no countdown.
        QVERIFY(!err.join(QLatin1Char('\n')).contains(QStringLiteral(" Waiting before closing ")));
        QVERIFY2(err.contains(QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("static3h.18o"))),
                 qPrintable(err.join(QLatin1Char('\n'))));
        QVERIFY(err.contains(QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("short1h.18o"))));
        QVERIFY(err.contains(QStringLiteral(" See HTML log file ") + F(QStringLiteral("short1h.html")) +
                             QStringLiteral(" for full returned message from server.")));
        QVERIFY(QFile::exists(F(QStringLiteral("static3h.html"))));
        QCOMPARE(m_server.requests().size(), 2);

        // Options from the command line outlive the run.
        const QString ini = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Quorvel/") +
                            QFileInfo(QStringLiteral(QUORVEL_EXE)).fileName() + QStringLiteral(".ini");
        // The path is built from this process's own XDG_CONFIG_HOME, which the child inherited.
        // The file is read after the program has ended, so its settings are already written.
        const IniFile settings(ini);
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("EMail"), QString()),
                 QStringLiteral("me@example.org"));
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("SaveLogFile"), QString()),
                 QStringLiteral("1"));
        // Two files were given; the first one is what the settings remember.
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Filename"), QString()),
                 F(QStringLiteral("static3h.18o")));
    }

    // Two runs of one user at once (cron and one by hand), each with an archive: each unpacks into
    // a folder of its own, so each sends exactly its own files, and neither leaves its folder.
    void twoRunsAtOnceKeepToTheirOwnFiles()
    {
        QStringList namesA, namesB;
        for (int i = 1; i <= 3; ++i) {
            namesA << QStringLiteral("runa%1.18o").arg(i);
            namesB << QStringLiteral("runb%1.18o").arg(i);
        }
        // The archives hold different names, so a file that strays from one run into the other
        // shows up in the lists of sent names.
        QVERIFY(MakeZip(F(QStringLiteral("runa.zip")), namesA));
        QVERIFY(MakeZip(F(QStringLiteral("runb.zip")), namesB));
        // Each answer takes seconds, so the runs overlap for certain.
        QuorvelServer serverA, serverB;
        // A server for each run, so that every request can be put down to the run that sent it.
        QVERIFY(serverA.start());
        QVERIFY(serverB.start());
        // Must hold beforehand: a folder left by an earlier test would otherwise be blamed on
        // these two runs at the end.
        QCOMPARE(ScratchFoldersLeft(), QStringList());
        QProcess a, b;
        StartQuorvel(a,
                     {QStringLiteral("-e"), QStringLiteral("me@example.org"), F(QStringLiteral("runa.zip"))},
                     serverA.url(QStringLiteral("/slow")));
        StartQuorvel(b,
                     {QStringLiteral("-e"), QStringLiteral("me@example.org"), F(QStringLiteral("runb.zip"))},
                     serverB.url(QStringLiteral("/slow")));
        // Both pipes are read while both run.
        QElapsedTimer clock;
        clock.start();
        // Waiting on one process alone would leave the other's pipe unread, and a program that
        // fills its pipe blocks on writing. The loop gives up after two minutes, and Finish then
        // applies its own limit to whatever still runs.
        while ((a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning)
               && clock.elapsed() < 120000) {
            // Waits at most 50 ms and returns at once if this process has ended, so the other one
            // is served again soon. While either runs, its own wait keeps the loop from spinning.
            a.waitForFinished(50);
            b.waitForFinished(50);
        }
        // Normally both have ended by now, and Finish just collects the code and the output that
        // the loop has buffered.
        const Run runA = Finish(a);
        const Run runB = Finish(b);
        QVERIFY(!runA.crashed && !runB.crashed);
        QCOMPARE(runA.exitCode, 0);
        QCOMPARE(runB.exitCode, 0);
        QCOMPARE(SentNames(serverA), namesA);
        QCOMPARE(SentNames(serverB), namesB);
        // Each log names its own folder, and neither folder is left.
        const QStringList foldersA = runA.stderrLines.filter(QStringLiteral("     Temp Folder: "));
        const QStringList foldersB = runB.stderrLines.filter(QStringLiteral("     Temp Folder: "));
        // Exactly one such line is needed before first() is used below; a second would mean that
        // the run unpacked into more than one folder.
        QCOMPARE(foldersA.size(), 1);
        QCOMPARE(foldersB.size(), 1);
        QVERIFY(foldersA.first() != foldersB.first());
        // The label, with its five leading blanks, is 18 characters long, so mid(18) leaves the
        // folder. It is printed with its closing slash: "/tmp/x/" plus "runa1.18o" gives the path
        // the log must name.
        QVERIFY2(runA.stderrLines.contains(QStringLiteral(">> Submission is complete: ")
                                           + foldersA.first().mid(18) + namesA.first()),
                 qPrintable(Joined(runA)));
        QCOMPARE(ScratchFoldersLeft(), QStringList());
    }

    void nothingToDoEndsWithUsage_data()
    {
        // Both rows end alike: one has nothing to send, the other has a file but no usable sender.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList();
        // An address saved by an earlier run would do: this one replaces it.
        QTest::newRow("no plausible e-mail address")
            << QStringList{QStringLiteral("-e"), QStringLiteral("jdoe at firm"), QStringLiteral("{D}/static3h.18o")};
    }
    void nothingToDoEndsWithUsage()
    {
        QFETCH(QStringList, args);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_dir.path());
        m_server.forget();
        const Run run = RunQuorvel(args);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 2);
        QStringList err = run.stderrLines;
        // The newline that ends the output leaves an empty last entry after the split. If it
        // stayed, the tail compared below would be shifted by one line.
        while (!err.isEmpty() && err.last().isEmpty())
            err.removeLast();
        // The usage text closes the output, so whoever reads it sees how to call us.
        const qsizetype usage = UsageLines().size();
        // Strictly more lines than the usage text, so that the index of the line before it cannot
        // be negative: with 31 lines and a usage text of 30, that line is at index 0.
        QVERIFY2(err.size() > usage, qPrintable(err.join(QLatin1Char('\n'))));
        QCOMPARE(err.mid(err.size() - usage), UsageLines());
        // The reason must stand directly above the usage text, with no line between them.
        QVERIFY(err.at(err.size() - usage - 1).startsWith(QStringLiteral("!!! Nothing ")));
        QVERIFY(m_server.requests().isEmpty());
    }

    void failuresEndWithCodeOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path"); // of the upload address; "closed" for a port nobody listens on
        QTest::addColumn<QString>("line"); // a line the log must hold
        QTest::addColumn<int>("requests");
        // The server got the request and answered with an error, so it counts one request although
        // nothing was submitted.
        QTest::newRow("HTTP 500") << QStringList{QStringLiteral("{D}/static3h.18o")} << "/fail"
                                  << "!!! NOT submitted: {D}/static3h.18o (the server answered HTTP 500)" << 1;
        // The row gives only the beginning of the line, since the rest is the system's own
        // wording. No request can arrive, hence 0.
        QTest::newRow("server unreachable") << QStringList{QStringLiteral("{D}/static3h.18o")} << "closed"
                                            << "!!! Error encountered during POST: " << 0;
        // An empty path selects the shared server's normal address. The refused file causes no
        // request, so the single one belongs to the good file; the exit code is 1 all the same.
        QTest::newRow("a file refused, the next sent")
            << QStringList{QStringLiteral("{D}/noant.18o"), QStringLiteral("{D}/static3h.18o")} << ""
            << ">> Submission is complete: {D}/static3h.18o" << 1;
        QTest::newRow("damaged archive, the next sent")
            << QStringList{QStringLiteral("{D}/broken.zip"), QStringLiteral("{D}/static3h.18o")} << ""
            << "!!! Archive {D}/broken.zip cannot be opened: " << 1;
    }
    void failuresEndWithCodeOne()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, line);
        QFETCH(int, requests);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_dir.path());
        // The expected line can hold the folder as well, so it gets the same replacement as the
        // arguments.
        line.replace(QStringLiteral("{D}"), m_dir.path());
        // Prepending works backwards: the address goes in first and "-e" in front of it, giving
        // "-e", the address, then the files.
        args.prepend(QStringLiteral("me@example.org"));
        args.prepend(QStringLiteral("-e"));
        m_server.forget();
        QString url;
        if (path == QLatin1String("closed")) {
            // Nobody listens there: connecting is refused at once.
            const int port = ClosedPort();
            // A port of 0 or less means that no closed port was found, and the row could not be
            // run.
            QVERIFY(port > 0);
            url = QStringLiteral("http://127.0.0.1:") + QString::number(port) + QStringLiteral("/x");
        } else if (!path.isEmpty()) {
            url = m_server.url(path);
        }
        const Run run = RunQuorvel(args, url);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 1);
        bool seen = false;
        // Compared by its beginning, because some rows leave out the details at the end of the
        // message.
        for (const QString &l : run.stderrLines)
            seen = seen || l.startsWith(line);
        QVERIFY2(seen, qPrintable(run.stderrLines.join(QLatin1Char('\n'))));
        QCOMPARE(m_server.requests().size(), requests);
        QVERIFY(!run.stderrLines.contains(QStringLiteral(">> 1 submitted, 0 refused, 0 failed (exit code 0)")));
        // Exactly one closing line with code 1, whatever its counts. The anchors keep out a line
        // with anything added, such as a note about replies not saved.
        QVERIFY2(run.stderrLines.filter(QRegularExpression(QStringLiteral("^>> \\d+ submitted, \\d+ refused, "
                                                                          "\\d+ failed \\(exit code 1\\)$")))
                         .size() == 1,
                 qPrintable(run.stderrLines.join(QLatin1Char('\n'))));
    }

    // "--help" and "-h" print the usage text on stdout and end with 0, "--version" the program's
    // name and version: no window, no log, no settings written, nothing sent. As the value of a
    // switch they are that value.
    void helpOnStandardOutput_data()
    {
        // The program ends its text with a newline, and stdout is compared byte for byte, so the
        // expected text needs it too.
        const QString usage = UsageLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
        // PROJECT_VERSION_TEXT must be a macro for a string literal, since the compiler joins it
        // with the literals next to it.
        const QString version = QStringLiteral("quorvel " PROJECT_VERSION_TEXT "\n");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out"); // empty: no answer, the usual start
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
        QTest::newRow("-h after a file and an address")
            << QStringList{QStringLiteral("-e"), QStringLiteral("me@example.org"), QStringLiteral("{D}/static3h.18o"),
                           QStringLiteral("-h")}
            << usage;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
        QTest::newRow("--version after a file and an address")
            << QStringList{QStringLiteral("-e"), QStringLiteral("me@example.org"), QStringLiteral("{D}/static3h.18o"),
                           QStringLiteral("--version")}
            << version;
        // A project named "-h": nothing to submit, so the usual end with code 2.
        QTest::newRow("project named -h") << QStringList{QStringLiteral("+p"), QStringLiteral("-h")} << QString();
        QTest::newRow("project named --version")
            << QStringList{QStringLiteral("+p"), QStringLiteral("--version")} << QString();
    }
    void helpOnStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_dir.path());
        const QString config = m_dir.path() + QStringLiteral("/config-help");
        // Each row starts without the folder. Otherwise settings written by another row could make
        // the checks for an untouched folder fail.
        QDir(config).removeRecursively();
        m_server.forget();
        const Run run = RunQuorvel(args, QString(), {{QStringLiteral("XDG_CONFIG_HOME"), config}});
        QVERIFY(!run.crashed);
        // Rows with no expected text are ordinary starts with nothing to submit. They return here,
        // because the checks for an untouched settings folder are meant for the help and version
        // answers.
        if (out.isEmpty()) {
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(run.stdoutText, QString());
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.stdoutText, out);
        QCOMPARE(Joined(run), QString());
        QVERIFY(!QFile::exists(IniIn(config)));
        // Stricter than the check before it: not even the folder for the settings may have been
        // created.
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(m_server.requests().isEmpty());
    }

    void testModeFromSavedSettings()
    {
        // "+t" once, then the unattended line without it: every later run is a test run, and
        // says so at its start and in its closing line.
        const QString config = m_dir.path() + QStringLiteral("/config-testmode");
        // All three runs use this one folder, and their order matters: the first saves test mode,
        // the second finds it saved, the third turns it off.
        const QMap<QString, QString> env{{QStringLiteral("XDG_CONFIG_HOME"), config}};
        const QString obs = F(QStringLiteral("static3h.18o"));
        const QString email = QStringLiteral("me@example.org");
        m_server.forget();
        const Run once = RunQuorvel({QStringLiteral("+t"), QStringLiteral("-e"), email, obs}, QString(), env);
        QCOMPARE(once.exitCode, 0);
        QVERIFY2(once.stderrLines.contains(
                     QStringLiteral(">> 1 would be submitted (test mode; nothing was sent), 0 refused, 0 failed "
                                    "(exit code 0)")),
                 qPrintable(Joined(once)));
        QVERIFY(!once.stderrLines.contains(kSavedTestMode)); // asked for on the command line

        const Run later = RunQuorvel({QStringLiteral("-e"), email, obs}, QString(), env);
        QCOMPARE(later.exitCode, 0);
        // This also supports the comparison of positions that follows: the notice is known to be
        // in the list, so a missing table heading gives -1 and fails the test instead of passing
        // it.
        QVERIFY2(later.stderrLines.contains(kSavedTestMode), qPrintable(Joined(later)));
        // Said before any file is looked at.
        QVERIFY(later.stderrLines.indexOf(kSavedTestMode) < later.stderrLines.indexOf(QStringLiteral("-Submit----:-----------")));
        QVERIFY(later.stderrLines.contains(
            QStringLiteral(">> 1 would be submitted (test mode; nothing was sent), 0 refused, 0 failed (exit code 0)")));
        // Covers both runs so far, as forget() was called before the first.
        QVERIFY(m_server.requests().isEmpty());

        const Run off = RunQuorvel({QStringLiteral("-t"), QStringLiteral("-e"), email, obs}, QString(), env);
        QCOMPARE(off.exitCode, 0);
        QVERIFY(!off.stderrLines.contains(kSavedTestMode));
        QVERIFY2(off.stderrLines.contains(QStringLiteral(">> 1 submitted, 0 refused, 0 failed (exit code 0)")),
                 qPrintable(Joined(off)));
        // The one request comes from the third run, which shows that "-t" on the command line
        // overrides the saved setting.
        QCOMPARE(m_server.requests().size(), 1);
    }

    void settingsNotSaved_data()
    {
        // The obstacle selects the preparation and names the row's folder; the reason is the text
        // the program must give in brackets after the path.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("settings folder read-only, nothing saved yet") << "folder" << "the folder is read-only";
        QTest::newRow("settings file read-only") << "file" << "the file is read-only";
        QTest::newRow("full disk") << "full" << "No space left on device";
    }
    void settingsNotSaved()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        QString config = m_dir.path() + QStringLiteral("/config-") + obstacle;
        // Declared at function level so that the small disk stays mounted until the kept file has
        // been read at the end. It is created only for the row that needs it.
        std::optional<SmallDisk> disk;
        if (obstacle == QLatin1String("full")) {
            disk.emplace(64 * 1024);
            // Mounting may not be possible on every machine; the row is then skipped with the
            // reason, not failed.
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
            config = disk->path();
        }
        const QString ini = IniIn(config);
        QVERIFY(QDir().mkpath(config + QStringLiteral("/Quorvel")));
        const QByteArray earlier = "[OPTIONS]\nEMail=earlier@example.org\nProject=KEEP\n";
        if (obstacle != QLatin1String("folder")) {
            // f lives only in this block, so the earlier settings are flushed and closed before
            // the file is made read-only or the disk is filled.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(earlier), qint64(earlier.size()));
        }
        // Obstacles are set up after the earlier settings are in place, since they would block
        // that write too. Read and execute rights let the program enter the folder but create
        // nothing in it.
        if (obstacle == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(config + QStringLiteral("/Quorvel"),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (obstacle == QLatin1String("file"))
            QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner));
        if (obstacle == QLatin1String("full"))
            QVERIFY(disk->fill());
        // With "+t" nothing is uploaded and the file is good, so the settings are the only thing
        // left that can turn the exit code into 1.
        const Run run = RunQuorvel({QStringLiteral("+t"), QStringLiteral("-e"), QStringLiteral("new@example.org"),
                                    F(QStringLiteral("static3h.18o"))},
                                   QString(), {{QStringLiteral("XDG_CONFIG_HOME"), config}});
        // Rights are given back before the first check after the run: a failed check leaves the
        // function at once, and a read-only folder could not be emptied when the temporary folder
        // is removed.
        QFile::setPermissions(config + QStringLiteral("/Quorvel"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!run.crashed);
        // The batch itself went well; the lost settings make it 1, and its closing line says so.
        const QString unable = QStringLiteral("Unable to write to ") + ini + QStringLiteral(" (") + reason
                               + QLatin1Char(')');
        const QString closing =
            QStringLiteral(">> 1 would be submitted (test mode; nothing was sent), 0 refused, 0 failed (exit code 1)");
        QVERIFY2(run.stderrLines.contains(unable), qPrintable(Joined(run)));
        QVERIFY2(run.stderrLines.contains(closing), qPrintable(Joined(run)));
        // Both lines are known to be present here, so the positions are real. The complaint has to
        // come first, because the closing line already counts it in its exit code.
        QVERIFY(run.stderrLines.indexOf(unable) < run.stderrLines.indexOf(closing));
        QCOMPARE(run.stderrLines.count(unable), 1);
        QCOMPARE(run.exitCode, 1);
        QFile kept(ini);
        // With the folder read-only there was no file before and there must be none now. In the
        // other rows the earlier settings must survive unchanged: a failed save may neither
        // truncate nor half replace them.
        if (obstacle == QLatin1String("folder")) {
            QVERIFY(!kept.exists());
        } else {
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), earlier);
        }
    }

    void replyFileNotWritten_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("reply folder read-only") << "readonly" << "the folder is read-only";
        QTest::newRow("full disk") << "full" << "No space left on device";
    }
    void replyFileNotWritten()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        QString folder = m_dir.path() + QStringLiteral("/replies-") + obstacle;
        std::optional<SmallDisk> disk;
        if (obstacle == QLatin1String("full")) {
            disk.emplace(64 * 1024);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
            folder = disk->path();
        }
        QVERIFY(QDir().mkpath(folder));
        // The reply is saved next to the observation file, so that file has to lie in the folder
        // with the obstacle.
        const QString obs = folder + QStringLiteral("/short1h.18o");
        const QString html = folder + QStringLiteral("/short1h.html");
        // Copied before the folder is locked or the disk filled; afterwards there would be no way
        // to put it there.
        QVERIFY(QFile::copy(F(QStringLiteral("short1h.18o")), obs));
        const QByteArray earlier = "an earlier good reply";
        if (obstacle == QLatin1String("full")) {
            QFile f(html);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(earlier), qint64(earlier.size()));
            // Closed explicitly, because fill() runs in the same block and the earlier reply must
            // have reached the disk by then.
            f.close();
            QVERIFY(disk->fill());
        } else {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        m_server.forget();
        // "-t" switches test mode off whatever the shared settings hold, since a reply exists only
        // after a real upload.
        const Run run = RunQuorvel({QStringLiteral("-e"), QStringLiteral("me@example.org"), QStringLiteral("+log"),
                                    QStringLiteral("-t"), obs});
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!run.crashed);
        // The upload itself went through; only the saving of the reply failed.
        QCOMPARE(m_server.requests().size(), 1);
        const QString all = Joined(run);
        QVERIFY2(run.stderrLines.contains(QStringLiteral("Cannot write ") + html + QStringLiteral(": ") + reason),
                 qPrintable(all));
        // The reply's text is in the log instead, and nothing points to a file that is not there.
        QVERIFY(run.stderrLines.contains(QStringLiteral("-- Returned from server: ")));
        QVERIFY(all.contains(QStringLiteral("File short1h.18o received.")));
        QVERIFY(!all.contains(QStringLiteral("See HTML log file")));
        // No file was refused or failed, so the unsaved reply alone accounts for exit code 1.
        QVERIFY(run.stderrLines.contains(QStringLiteral(">> 1 submitted, 0 refused, 0 failed, 1 reply not saved (exit code 1)")));
        QCOMPARE(run.exitCode, 1);
        // On the full disk the earlier reply must still be complete, so a failed write must not
        // damage it; in the read-only folder no file may have appeared.
        if (obstacle == QLatin1String("full")) {
            QFile kept(html);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), earlier);
        } else {
            QVERIFY(!QFile::exists(html));
        }
    }
};

// The tests need no GUI application object of their own: the program runs as a separate process
// and chooses its platform itself.
QTEST_GUILESS_MAIN(TestQuorvelProcess)
#include "test_quorvel_process.moc"
