#pragma once
// The error that ends a whole accumulator run.
#include "reporter.h"

#include <QString>
#include <stdexcept>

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

