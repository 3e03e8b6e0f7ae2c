#pragma once
// How long work reports back to whoever runs it. Every member may be left empty.
#include <QString>
#include <functional>

struct Reporter {
    std::function<void(const QString &)> log;    // one log entry (may hold CR LF line breaks)
    std::function<void(const QString &)> status; // replaces the status line
    std::function<void(const QString &)> debug;  // only called when debug output is on
};

inline void ReportLog(const Reporter &r, const QString &text)
{
    if (r.log)
        r.log(text);
}
inline void ReportStatus(const Reporter &r, const QString &text)
{
    if (r.status)
        r.status(text);
}
inline void ReportDebug(const Reporter &r, const QString &text)
{
    if (r.debug)
        r.debug(text);
}
