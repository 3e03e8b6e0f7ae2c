// The quorvel program itself, run headless: a failed chained start ends with exit code 0 after its
// error box, and an automatic run uploads, counts down and closes, its log following on stderr.
#include "inifile.h"
#include "test_quorvel_support.h"

#include <QProcess>
#include <QTest>

class TestQuorvelProcess : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QuorvelServer m_server;

    QString F(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    struct Run {
        int exitCode = -1;
        bool crashed = false;
        QStringList stderrLines;
    };
    Run RunQuorvel(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_UPLOAD_URL"), m_server.url());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVEL_EXE), args);
        Run run;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitCode();
        run.crashed = p.exitStatus() != QProcess::NormalExit;
        run.stderrLines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        CopyFixtures(m_dir.path(), {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o")});
        QFile star(F(QStringLiteral("st*r.18o")));
        QVERIFY(star.open(QIODevice::WriteOnly));
        QVERIFY(m_server.start());
    }

    void chainedStartEnds_data()
    {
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
        for (const QString &line : run.stderrLines)
            boxSeen = boxSeen || line.endsWith(box);
        QVERIFY2(boxSeen, qPrintable(run.stderrLines.join(QLatin1Char('\n'))));
        QVERIFY(run.stderrLines.contains(QStringLiteral("Command Line Syntax")));
        QVERIFY(!run.stderrLines.contains(QStringLiteral("-Submit----:-----------")));
    }

    void automaticRunClosesItself()
    {
        m_server.forget();
        const Run run = RunQuorvel({QStringLiteral("-e"), QStringLiteral("me@example.org"), QStringLiteral("+log"),
                                    F(QStringLiteral("static3h.18o")), F(QStringLiteral("short1h.18o"))});
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        const QStringList &err = run.stderrLines;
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
        const IniFile settings(ini);
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("EMail"), QString()),
                 QStringLiteral("me@example.org"));
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("SaveLogFile"), QString()),
                 QStringLiteral("1"));
        QCOMPARE(settings.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Filename"), QString()),
                 F(QStringLiteral("static3h.18o")));
    }
};

QTEST_GUILESS_MAIN(TestQuorvelProcess)
#include "test_quorvel_process.moc"
