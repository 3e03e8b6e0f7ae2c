#pragma once
// The per-report debug trace: a text file beside the report, named after it with ".debug". The
// trace of the report being processed is kept in memory and written whole, through the checked
// writer, once the report is done (or the run ends): a full disk leaves no cut trace behind.
#include "runerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Raised when a trace file cannot be written; Message() is "Cannot write <trace>: <reason>". It
// ends the run like any RunError.
class DebugTraceError : public RunError {
public:
    using RunError::RunError;
};

// The report's full name with its extension replaced by ".debug".
QString DebugTraceName(const QString &reportName);

// The date and time as the user's locale writes them by default: short date, then the time with
// seconds.
QString DefaultDateTimeText(const QDateTime &when);

// A traced line as it goes into the file. The reader and the parser trace a report's lines with
// one character per byte read (Latin-1 decoding): those bytes are written as they were read. A
// line with a character beyond that range (none of theirs) is written as UTF-8.
QByteArray DebugTraceBytes(const QString &line);

// The trace of one report at a time.
class DebugTrace {
public:
    // Starts the trace of a report: its trace name is set, and when tracing is on the heading
    // "# Opened <report> at <now>" is its first line. With tracing off an existing trace file is
    // deleted; `mayExist` false says the caller knows there is none (nothing is looked up then).
    // A trace still held (a report not finished) is dropped: call Finish first.
    void Begin(const QString &reportName, bool debugOn, bool mayExist = true);
    // Adds `line` when tracing is on and a trace was begun.
    void Line(const QString &line, bool debugOn);
    // Writes the trace held, if any, as the whole trace file (lines ending in CR LF, each line's
    // bytes as DebugTraceBytes gives them) and holds nothing afterwards. Throws DebugTraceError naming the
    // file and the system's reason; an earlier trace file is then as it was.
    void Finish();
    // The current trace file's name; empty before the first report.
    const QString &Name() const { return m_name; }

private:
    QString m_name;
    QByteArray m_text; // the lines held, each with its CR LF
};
