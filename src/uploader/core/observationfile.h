#pragma once
// An observation file held open from its header check to the end of its upload: both read the
// same file whatever happens to its name meanwhile, and the upload can tell whether it changed.
#include "platform/platform.h"

#include <QFile>
#include <QString>

class ObservationFile {
public:
    // Opens `fileName` for reading; isOpen() tells whether that worked.
    explicit ObservationFile(const QString &fileName);
    ObservationFile(const ObservationFile &) = delete;
    ObservationFile &operator=(const ObservationFile &) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    // Why the file could not be opened (the system's words); empty when it is open.
    QString errorString() const { return m_error; }
    const QString &fileName() const { return m_name; }
    // The open file, for readers that go through it from the start.
    QFile &file() { return m_file; }

    // The stamp of the open file as it is now; false when it is not open or the system cannot tell.
    bool stamp(platform::FileStatus &s) const;
    // Up to `n` bytes from `offset` into `buffer`: the count read, 0 at the end, -1 on error.
    qint64 readAt(qint64 offset, char *buffer, qint64 n);
    // True when no entry of the file's name exists any more.
    bool nameGone() const;
    // Why the file is no longer the one `before` describes, both as it is open and under its name:
    // "the file was deleted while it was being sent", "the file changed while it was being sent";
    // empty when it is unchanged.
    QString changeSince(const platform::FileStatus &before) const;

private:
    QString m_name;
    QString m_error;
    QFile m_file;
};
