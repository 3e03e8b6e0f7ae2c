#pragma once
// The seam between the common library and the operating system. One source per platform
// implements it (platform_posix.cpp here); the rest of the library never asks which one it runs on.
#include <QByteArray>
#include <QChar>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform
{

// The path delimiter.
QChar PathDelimiter();

// The user's decimal and digit-group separators.
void LocaleSeparators(QChar &decimal, QChar &group);

// True when the file system holding the absolute path `path` (or its nearest existing ancestor)
// answers; `label` gets its volume name where one is known, else empty.
bool VolumeInfo(const QString &path, QString *label);

// The per-user and the shared settings folders, without trailing delimiter; empty when unknown.
QString UserConfigFolder();
QString CommonConfigFolder();
// The temporary-files folder, without trailing delimiter.
QString TempFolder();

// Last-write time of a file as seconds since the epoch (UTC); false when it has none.
bool FileModTime(const QString &path, qint64 &secs);
// The same for a regular file only (links followed): false for folders and anything else;
// `missing` (when given) tells whether no entry of that name exists at all.
bool RegularFileModTime(const QString &path, qint64 &secs, bool *missing = nullptr);
// Splits seconds since the epoch into local calendar parts; false when the system cannot.
bool LocalTimeParts(qint64 secs, int &year, int &month, int &day, int &hour, int &minute, int &second);
// Sets the last-write time; false when the file cannot be changed (missing, read-only, ...).
bool SetFileModTime(const QString &path, qint64 secs);

// The whole content of a file, with one open, one size query and the reads. When it is not Read,
// `error` gets the system's reason; a folder cannot be opened. `modTime` (when given) gets the
// last-write time of what was read, in seconds since the epoch.
enum class ReadOutcome { Read, CannotOpen, CannotRead };
ReadOutcome ReadWholeFile(const QString &path, QByteArray &bytes, QString &error, qint64 *modTime = nullptr);

// Why `file` may not be written or replaced: "the file is read-only" (an existing entry that is
// no regular file, or that neither the user nor anybody may write), "the folder does not exist",
// "the folder is read-only"; empty when it may. A write bit must be set even for a user (root)
// whom the system would let through. `permissions` (when given) gets those of the existing file,
// none when there is no file yet.
QString WriteRefusal(const QString &file, QFileDevice::Permissions *permissions = nullptr);

// Replaces `path` by `bytes` without waiting for the disk: the bytes go to a new file beside it,
// under a name of its own that no reader looks for ("<path>.~<process id>.<n>", never one in use),
// which is then renamed over `path`. The new file gets `permissions` when they are not empty and,
// when `modTime` is not negative, that last-write time (seconds since the epoch) before the
// rename, so nobody sees it undated. Empty on success, else the system's reason (the temporary
// file is gone then). `fresh` says `path` is not expected to exist: where the file system can,
// the bytes then go to a file without a name that is linked in as `path` once complete (a
// name that turns out to be taken is replaced as above).
QString ReplaceFileUnsynced(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                            qint64 modTime, bool fresh = false);
// One entry of a folder listing: its name, and whether it is a folder itself (a link to a folder
// is not: it is an entry of its own).
struct FolderEntry {
    QString name;
    bool folder = false;
};
// Every entry of `folder` but "." and "..", hidden ones too, in the order the file system keeps
// them; false (and nothing listed) when the folder cannot be read.
bool ListFolder(const QString &folder, QList<FolderEntry> &entries);
// Deletes `path` as a directory entry: a link goes, never what it points at.
bool DeleteEntry(const QString &path);

// The program that opens a document with the desktop's handler.
QString DefaultOpenProgram();
// Starts `program` with `args` in `workingFolder`, detached, without a shell; false when it
// cannot be started.
bool StartDetached(const QString &program, const QStringList &args, const QString &workingFolder,
                   qint64 &pid);

// Makes the C library read the system's time zone once instead of looking at it again for every
// local time it computes (each one a file status query without TZ set). Leaves a TZ the user set
// alone. Call at start, before any thread runs.
void PinLocalTimeZone();

// The running program's full path, for use before (or without) an application object.
QString ProgramPath();

} // namespace platform
