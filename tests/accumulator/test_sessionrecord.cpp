// The session a run keeps of each report: its row and cells, the numbers read from its values, and
// what the checks compare (the solution, frames, mark), made from a report's values as from a row
// read back.
#include "acctestutil.h"
#include "processfile.h"
#include "reportparser.h"
#include "sessionrecord.h"
#include "summarytable.h"

#include <QtTest>
#include <cmath>

using namespace acctest;

namespace
{

// A record whose every field holds text of its own.
SolutionRecord Record()
{
    SolutionRecord v;
    for (const SolutionField &f : SolutionFields())
        v.*f.Member = QString(f.Name) + QStringLiteral("-value");
    v.StartTime = QStringLiteral("2023/10/02  00:00:00");
    v.EndTime = QStringLiteral("2023/10/02  23:59:30");
    v.InFile = QStringLiteral("brwk2750.23o");
    v.RefFrame1 = QStringLiteral("NAD_83(2011)(EPOCH:2010.0000)");
    v.RefFrame2 = QStringLiteral("ITRF2014 (EPOCH:2023.7520)");
    v.Lat1 = QStringLiteral("29.344729213889");
    v.X_n3 = QStringLiteral("-1234567.890");
    v.dZ_ig = QStringLiteral("0.012");
    v.UTMY = QStringLiteral("3248123.456");
    return v;
}

// The session's fields that do not depend on where it came from.
void CompareSessions(const SessionRecord &a, const SessionRecord &b)
{
    QCOMPARE(a.Row, b.Row);
    QCOMPARE(a.IncludeEcef, b.IncludeEcef);
    QVERIFY(a.CellStart == b.CellStart);
    QCOMPARE(a.Start, b.Start);
    QCOMPARE(a.End, b.End);
    QCOMPARE(a.SolutionHash, b.SolutionHash);
    QCOMPARE(a.HasSolution, b.HasSolution);
    QCOMPARE(a.Frames[0], b.Frames[0]);
    QCOMPARE(a.Frames[1], b.Frames[1]);
    QCOMPARE(a.Mark, b.Mark);
}

bool SameNumber(long double a, long double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

class TestSessionRecord : public QObject
{
    Q_OBJECT
private slots:
    void cellsAreTheRowsCells_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF columns") << false;
        QTest::newRow("with ECEF columns") << true;
    }
    void cellsAreTheRowsCells()
    {
        QFETCH(bool, ecef);
        const SolutionRecord v = Record();
        const SessionRecord s = MakeSession(v, ecef);
        QCOMPARE(s.Row, DataRow(v, ecef));
        const QStringList cells = s.Row.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), ecef ? kMaxSummaryColumns : kSummaryColumns);
        for (int c = 0; c < cells.size(); ++c)
            QCOMPARE(s.Cell(c).toString(), cells.at(c));
        QVERIFY(s.Cell(-1).isEmpty());
        QVERIFY(s.Cell(int(cells.size())).isEmpty());
        // Named cells stand under their column's name.
        const QStringList header = SummaryHeaderLine(ecef).split(QLatin1Char('\t'));
        QCOMPARE(s.Cell(scStartTime).toString(), v.StartTime);
        QCOMPARE(s.Cell(scRinexFile).toString(), v.InFile);
        QCOMPARE(s.Cell(scUtmY).toString(), v.UTMY);
        QCOMPARE(s.Cell(scSolutionFile).toString(), QLatin1Char('"') + v.Filename + QLatin1Char('"'));
        QCOMPARE(header.at(SessionCellColumn(scHeight1Rms, ecef)), QStringLiteral("EL1_RMS"));
        QCOMPARE(header.at(SessionCellColumn(scHeight2, ecef)), QStringLiteral("EL2_HT"));
        // The ECEF blocks are cells of that layout only; their numbers count in both.
        QCOMPARE(s.Cell(scX1).toString(), ecef ? v.X_n3 : QString());
        QCOMPARE(SessionCellColumn(scZ2, ecef) >= 0, ecef);
        QCOMPARE(double(s.Numbers[20]), -1234567.890); // X_n3
        QCOMPARE(double(s.Numbers[31]), 0.012);        // dZ_ig
    }

    void madeAsFromItsRow_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("ecef");
        for (const char *name : {"current_lf.txt", "opus_rs.txt", "no_geoid_model.txt", "report_2004.txt"}) {
            const QString report = Report(QLatin1String(name));
            QTest::newRow(qPrintable(QLatin1String(name) + QStringLiteral(" without ECEF")))
                << report << false;
            QTest::newRow(qPrintable(QLatin1String(name) + QStringLiteral(" with ECEF"))) << report << true;
        }
    }
    void madeAsFromItsRow()
    {
        // A run makes its sessions from the values; a summary read back has only its rows. Both
        // must say the same of a session, or the checks of a run and of a file would differ.
        QFETCH(QString, report);
        QFETCH(bool, ecef);
        AccumulatorState state;
        ProcessOptions opt;
        opt.IncludeECEF = ecef;
        QVERIFY(ProcessFile(report, state, opt, Reporter()));
        QCOMPARE(state.Sessions.size(), std::size_t(1));
        const SessionRecord &made = state.Sessions.front();
        QCOMPARE(made.Row, state.Sum.front());
        const SessionRecord read = SessionOfRow(made.Row, ecef);
        CompareSessions(made, read);
        QVERIFY(made.HasSolution);
        QVERIFY(!made.Mark.isEmpty());
        // The numbers are the points' values; a row without the ECEF blocks has none of theirs.
        for (int i = 0; i < kStatColumns; ++i) {
            const bool ecefNumber = i >= 20;
            const PointList &points = state.ColumnPoints[std::size_t(i)];
            QCOMPARE(!std::isnan(made.Numbers[std::size_t(i)]), points.size() == 1);
            if (!points.empty())
                QCOMPARE(points.front().Y, made.Numbers[std::size_t(i)]);
            if (ecef || !ecefNumber)
                QVERIFY2(SameNumber(read.Numbers[std::size_t(i)], made.Numbers[std::size_t(i)]),
                         qPrintable(QString::number(i)));
            else
                QVERIFY(std::isnan(read.Numbers[std::size_t(i)]));
        }
    }

    void sameSolution_data()
    {
        QTest::addColumn<QString>("field"); // the field changed in the second record
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("same");
        QTest::newRow("saved under another name") << u"Filename"_qs << u"copy.eml"_qs << true;
        QTest::newRow("other base stations") << u"SiteList"_qs << u"ABCD"_qs << true;
        QTest::newRow("blanks around a cell") << u"Lat1"_qs << u" 29.344729213889 "_qs << true;
        QTest::newRow("another position") << u"Lat1"_qs << u"29.344729213890"_qs << false;
        QTest::newRow("another session") << u"StartTime"_qs << u"2023/10/03  00:00:00"_qs << false;
        QTest::newRow("another frame") << u"RefFrame2"_qs << u"IGS08 (EPOCH:2023.7520)"_qs << false;
    }
    void sameSolution()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, same);
        const SolutionRecord a = Record();
        SolutionRecord b = a;
        for (const SolutionField &f : SolutionFields())
            if (QString(f.Name) == field)
                b.*f.Member = value;
        QVERIFY(!(a == b));
        for (bool ecef : {false, true}) {
            const SessionRecord sa = MakeSession(a, ecef), sb = MakeSession(b, ecef);
            QCOMPARE(SameSolution(sa, sb), same);
            QCOMPARE(SolutionKey(sa) == SolutionKey(sb), same);
            if (same)
                QCOMPARE(sa.SolutionHash, sb.SolutionHash);
        }
    }

    void neverTheSameWithoutASolution()
    {
        SolutionRecord undated = Record();
        undated.StartTime.clear();
        const SessionRecord u = MakeSession(undated, false);
        QCOMPARE(u.SolutionHash, size_t(0));
        QVERIFY(!u.HasSolution);
        QVERIFY(!SameSolution(u, u));
        QVERIFY(SolutionKey(u).isEmpty());
        // A read-me: a start time (say) but no coordinate.
        SolutionRecord noCoordinates;
        noCoordinates.StartTime = QStringLiteral("2023/10/02  00:00:00");
        noCoordinates.Filename = QStringLiteral("readme.txt");
        const SessionRecord n = MakeSession(noCoordinates, true);
        QVERIFY(n.SolutionHash != 0);
        QVERIFY(!n.HasSolution);
        QVERIFY(!SameSolution(n, n));
    }

    void framesAndMarkNamedOnce()
    {
        SolutionRecord v = Record();
        v.RefFrame1 = QStringLiteral("NAD83(2011)(EPOCH:2010.0000) ");
        v.InFile = QStringLiteral(" brwk2750.23o");
        SessionNames names;
        const SessionRecord a = MakeSession(v, false, &names);
        SolutionRecord later = v;
        later.StartTime = QStringLiteral("2023/10/03  00:00:00");
        const SessionRecord b = MakeSession(later, false, &names);
        QCOMPARE(a.Frames[0], QStringLiteral("NAD_83(2011)(EPOCH:2010.0000)"));
        QCOMPARE(a.Frames[1], QStringLiteral("ITRF2014"));
        QCOMPARE(a.Mark, QStringLiteral("BRWK"));
        // One text for all the sessions that name it.
        QCOMPARE(a.Frames[0].constData(), b.Frames[0].constData());
        QCOMPARE(a.Frames[1].constData(), b.Frames[1].constData());
        QCOMPARE(a.Mark.constData(), b.Mark.constData());
        // Without the shared names the same names all the same.
        CompareSessions(MakeSession(v, false), a);
    }

    void rowCutShort()
    {
        // A row read back with fewer cells than its layout: the missing ones are empty.
        const SessionRecord s = SessionOfRow(QStringLiteral("2023/10/02  00:00:00\t\t\tbrwk2750.23o"), false);
        QCOMPARE(s.Cell(scStartTime).toString(), QStringLiteral("2023/10/02  00:00:00"));
        QCOMPARE(s.Cell(scRinexFile).toString(), QStringLiteral("brwk2750.23o"));
        QVERIFY(s.Cell(scFrame1).isEmpty());
        QVERIFY(s.Cell(scSolutionFile).isEmpty());
        QCOMPARE(s.Mark, QStringLiteral("BRWK"));
        QVERIFY(!s.HasSolution);
        QVERIFY(SessionOfRow(QString(), true).Cell(scStartTime).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionRecord)
#include "test_sessionrecord.moc"
