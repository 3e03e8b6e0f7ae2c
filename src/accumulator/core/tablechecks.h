#pragma once
// What the sessions of one summary say about themselves before they are counted together: the
// same solution saved twice, reports in unlike reference frames, reports of several marks. Pure
// functions over a run's sessions (sessionrecord.h), and over data rows in the summary's own
// layout (SummaryHeaderLine(includeEcef)) as a summary file holds them.
#include "sessionrecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What makes a row's solution that solution: its RINEX file, start and stop times and every
// coordinate cell, joined (SolutionKey of its session); the same solution saved twice (a .txt and
// an .eml of one e-mail, a report forwarded and saved again) gives the same key. Empty for a row
// without a start time or without any coordinate (a read-me, a report with no solution): such
// rows are never the same.
QString SolutionKeyOfRow(const QString &row, bool includeEcef);
// A hash of the cells SolutionKeyOfRow joins, without joining them, for a first look over many
// rows: rows of one key have one hash, and rows of two keys share one only rarely, so a match is
// confirmed with SolutionKeyOfRow (which also turns away rows without a coordinate). 0 for a row
// without a start time. The SolutionHash of its session.
size_t SolutionHashOfRow(const QString &row, bool includeEcef);

// The frame a RefFrame cell stands for, as the chart names it (FrameKey): blanks collapsed, the
// session's epoch after a global frame left out ("IGS08 (EPOCH:2014.2505)" gives "IGS08"), the
// realization epoch of NAD 83 kept ("NAD_83(2011)(EPOCH:2010.0000)"), "NAD83" written "NAD_83".
QString FrameOfCell(const QString &cell);

// The frames and marks of the sessions of a run, gathered a session at a time (TallySession), so
// that a run looks at each session once.
struct SessionTally {
    struct Frame {
        QString key;        // compared without "_", blanks or case
        QString frame;      // as first written (FrameKey)
        QString firstStart; // the earliest StartTime cell of its sessions; empty when none is dated
        int reports = 0;
    };
    QList<Frame> frames[2];     // RefFrame1, RefFrame2
    QHash<QString, int> marks;  // reports per mark
    // The frames of the session before and their compare keys: sessions mostly repeat them.
    QString lastFrame[2], lastKey[2];
};
// Counts the frames and the mark of one session.
void TallySession(SessionTally &tally, const SessionRecord &session);
// FrameMixLines and MarksLine of the sessions tallied: the frames ordered by their first session.
QStringList FrameMixLines(const SessionTally &tally);
QString MarksLine(const SessionTally &tally);

// One line for each frame column whose rows differ in the frame, e.g.
//   "!! LAT1 ... SPC_Y mix reference frames: NAD_83(CORS96)(EPOCH:2002.0000) in 6 reports,
//    NAD_83(2011)(EPOCH:2010.0000) in 12: their statistics and velocities compare unlike
//    coordinates"
// for RefFrame1 (its cells LAT1 through SPC_Y) and "LAT2 ... EL2_HT" for RefFrame2; the frames in
// the order of their first session (undated rows after), each as first written ("NAD_83(2011)" and "NAD83(2011)"
// are one frame). Rows with an empty frame cell are not counted.
QStringList FrameMixLines(const QStringList &rows, bool includeEcef);

// "!! The folder holds reports of 2 marks (PONC 5, 5306 3): the summary's statistics mix them"
// when the rows' RINEX files name more than one mark (the first four characters, as the chart
// groups them); the marks by their number of reports, most first, then by name. Empty for one
// mark or none.
QString MarksLine(const QStringList &rows, bool includeEcef);
