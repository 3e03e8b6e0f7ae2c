#include "tablechecks.h"

#include "chartdata.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <algorithm>

namespace {

// Reports write one frame as "NAD_83(2011)" or "NAD83(2011)": compared without "_", blanks or case.
QString FrameCompareKey(const QString &frame)
{
    QString key = frame.toUpper();
    key.remove(QLatin1Char('_'));
    key.remove(QLatin1Char(' '));
    return key;
}

} // namespace

QString SolutionKeyOfRow(const QString &row, bool includeEcef)
{
    return SolutionKey(SessionOfRow(row, includeEcef));
}

size_t SolutionHashOfRow(const QString &row, bool includeEcef)
{
    return SessionOfRow(row, includeEcef).SolutionHash;
}

QString FrameOfCell(const QString &cell)
{
    // The chart keeps frames apart by the same name.
    return FrameKey(cell);
}

void TallySession(SessionTally &tally, const SessionRecord &session)
{
    const QStringView start = session.Cell(scStartTime).trimmed();
    for (int k = 0; k < 2; ++k) {
        const QString &frame = session.Frames[std::size_t(k)];
        if (frame.isEmpty())
            continue;
        // Sessions of one mark mostly repeat the frame of the session before.
        if (frame != tally.lastFrame[k]) {
            tally.lastFrame[k] = frame;
            tally.lastKey[k] = FrameCompareKey(frame);
        }
        QList<SessionTally::Frame> &frames = tally.frames[k];
        auto it = std::find_if(frames.begin(), frames.end(),
                               [&](const SessionTally::Frame &f) { return f.key == tally.lastKey[k]; });
        if (it == frames.end()) {
            frames.append(SessionTally::Frame{tally.lastKey[k], frame, start.toString(), 1});
        } else {
            ++it->reports;
            // The order the frames are told in is that of time, whatever order the sessions came in.
            if (!start.isEmpty() && (it->firstStart.isEmpty() || start < QStringView(it->firstStart)))
                it->firstStart = start.toString();
        }
    }
    if (!session.Mark.isEmpty())
        ++tally.marks[session.Mark];
}

QStringList FrameMixLines(const SessionTally &tally)
{
    const QString columns[] = {QStringLiteral("LAT1 ... SPC_Y"), QStringLiteral("LAT2 ... EL2_HT")};
    QStringList lines;
    for (int k = 0; k < 2; ++k) {
        if (tally.frames[k].size() < 2)
            continue;
        QList<SessionTally::Frame> frames = tally.frames[k];
        // Undated rows last, the rest by their first session; first seen first among equals.
        std::stable_sort(frames.begin(), frames.end(),
                         [](const SessionTally::Frame &a, const SessionTally::Frame &b) {
                             if (a.firstStart.isEmpty() || b.firstStart.isEmpty())
                                 return !a.firstStart.isEmpty() && b.firstStart.isEmpty();
                             return a.firstStart < b.firstStart;
                         });
        QStringList parts;
        for (const SessionTally::Frame &f : frames)
            parts << f.frame + QStringLiteral(" in ") + QString::number(f.reports)
                         + (f.reports == 1 ? QStringLiteral(" report") : QStringLiteral(" reports"));
        lines << QStringLiteral("!! ") + columns[k] + QStringLiteral(" mix reference frames: ")
                     + parts.join(QStringLiteral(", "))
                     + QStringLiteral(": their statistics and velocities compare unlike coordinates");
    }
    return lines;
}

QString MarksLine(const SessionTally &tally)
{
    if (tally.marks.size() < 2)
        return QString();
    QList<QPair<QString, int>> marks;
    for (auto it = tally.marks.cbegin(); it != tally.marks.cend(); ++it)
        marks.append({it.key(), it.value()});
    std::sort(marks.begin(), marks.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto &m : marks)
        parts << m.first + QLatin1Char(' ') + QString::number(m.second);
    return QStringLiteral("!! The folder holds reports of ") + QString::number(marks.size())
           + QStringLiteral(" marks (") + parts.join(QStringLiteral(", "))
           + QStringLiteral("): the summary's statistics mix them");
}

QStringList FrameMixLines(const QStringList &rows, bool includeEcef)
{
    SessionTally tally;
    SessionNames names;
    for (const QString &row : rows)
        TallySession(tally, SessionOfRow(row, includeEcef, &names));
    return FrameMixLines(tally);
}

QString MarksLine(const QStringList &rows, bool includeEcef)
{
    SessionTally tally;
    SessionNames names;
    for (const QString &row : rows)
        TallySession(tally, SessionOfRow(row, includeEcef, &names));
    return MarksLine(tally);
}
