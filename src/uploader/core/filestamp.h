#pragma once
// What tells one version of a file from the next: which file it is, its size and its last-write
// time to the nanosecond. One source per platform implements it (filestamp_posix.cpp here).
#include <QString>
#include <QtGlobal>

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modTimeNs = 0; // last write, nanoseconds since the epoch
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file open as `handle` (QFile::handle()); false when the system cannot tell.
bool StampOfOpenFile(int handle, FileStamp &stamp);
// The stamp of the file named `path` (links followed); false when there is none. `missing` (when
// given) tells whether no entry of that name exists at all.
bool StampOfNamedFile(const QString &path, FileStamp &stamp, bool *missing = nullptr);
