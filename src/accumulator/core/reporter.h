#pragma once
// How long work reports back to whoever runs it, and the error that ends a run.
#include <QString>
#include <functional>
#include <stdexcept>

// A null function means that kind of output is not wanted.
struct Reporter {
    std::function<void(const QString &)> log;     // one log entry
    std::function<void(const QString &)> status;  // replaces the status line
    std::function<void(const QString &)> debug;   // only called when debug output is on
};

// A failure that ends the whole run: a report file that cannot be opened or read, a cache file
// that cannot be written. The run driver catches it, shows Message() and stops the run.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};

inline void ReportLog(const Reporter &r, const QString &s) { if (r.log) r.log(s); }
inline void ReportStatus(const Reporter &r, const QString &s) { if (r.status) r.status(s); }
inline void ReportDebug(const Reporter &r, const QString &s) { if (r.debug) r.debug(s); }
