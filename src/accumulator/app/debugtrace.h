#pragma once
// The per-report debug trace: a text file beside the report, named after it with ".debug", opened
// and closed for every line so that it is complete up to the last line even if the program stops.
#include <QDateTime>
#include <QString>
#include <stdexcept>

// Raised when a trace file cannot be created or written; what() names the file.
class DebugTraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report's full name with its extension replaced by ".debug".
QString DebugTraceName(const QString &reportName);

// The date and time as the user's locale writes them by default: short date, then the time with
// seconds.
QString DefaultDateTimeText(const QDateTime &when);

// Starts the trace of a report: `dbgfn` becomes its trace name, an existing trace file is deleted
// (whether or not tracing is on), and the heading "# Opened <report> at <now>" is traced.
// `mayExist` false says the caller knows there is no trace file (nothing is looked up then).
void DebugTraceInit(QString &dbgfn, const QString &reportName, bool debugOn, bool mayExist = true);

// Appends `line` and CR LF to the trace file when tracing is on and `dbgfn` is not empty.
// Throws DebugTraceError when the file cannot be opened or written.
void DebugTraceLine(const QString &dbgfn, const QString &line, bool debugOn);
