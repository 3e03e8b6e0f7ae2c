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

// What one status query tells of a file (links followed; Link only from QueryEntryStatus).
enum class FileKind { Missing, Regular, Folder, Fifo, Socket, Device, Link, Other };
struct FileStatus {
    FileKind kind = FileKind::Missing; // Missing also when the system cannot say (`error` then)
    qint64 size = -1;                  // bytes, for a regular file
    qint64 modTimeNs = -1;             // last-write time, nanoseconds since the epoch
    QString error;                     // the system's reason when the query failed
    quint64 device = 0;                // which file it is: its file system and its number there
    quint64 inode = 0;
    bool missing = false;              // the query failed because no entry of that name exists
    unsigned permissions = 0;          // the permission bits of its mode (07777 at most)
    qint64 owner = -1;                 // the user id of its owner; -1 where the system has none
};
// One stat of `path`; false (kind Missing, `error` set) when there is no such entry or the
// system cannot tell.
bool QueryFileStatus(const QString &path, FileStatus &status);
// The same for the file open as `handle` (a descriptor, as QFile::handle() gives).
bool QueryOpenFileStatus(int handle, FileStatus &status);
// True when `a` and `b` describe the same version of the same file: same file, size and
// last-write time.
bool SameFileVersion(const FileStatus &a, const FileStatus &b);
// The same for the entry `path` itself: a link is not followed (kind Link). `missing` only when
// its folder holds no entry of that name; a path through something that is no folder fails with
// the system's reason.
bool QueryEntryStatus(const QString &path, FileStatus &status);
// The mount the entry `path` (a link not followed) belongs to, where the system tells: two
// folders of one file system differ here when one of them is a bind mount. -1 when it does not.
qint64 EntryMountId(const QString &path);

// The whole content of a regular file, with one open, one status query and the reads. The file is
// opened without waiting (a FIFO or a device of that name would otherwise block the open or never
// end), and anything but a regular file is refused before a byte is read, as is a file of more
// than `maxBytes` (also one that grows past it while read). When it is not Read, `error` gets the
// system's reason (a folder cannot be opened). `status` (when given) gets the file's status at
// the open.
enum class RegularReadOutcome { Read, CannotOpen, CannotRead, NotRegular, TooLarge };
RegularReadOutcome ReadRegularFile(const QString &path, QByteArray &bytes, QString &error, qint64 maxBytes,
                                   FileStatus *status = nullptr);

// Why `file` may not be written or replaced: "the file is read-only" (an existing entry that is
// no regular file, or that neither the user nor anybody may write), "the folder does not exist",
// "the folder is read-only"; empty when it may. A write bit must be set even for a user (root)
// whom the system would let through. `permissions` (when given) gets those of the existing file,
// none when there is no file yet.
QString WriteRefusal(const QString &file, QFileDevice::Permissions *permissions = nullptr);

// Replaces `path` by `bytes`: the bytes go to a new file beside it (where the file system can, one
// without a name until it is complete), under a name of its own that no reader looks for
// ("<path>.~<process id>.<n>", never one in use), which is renamed over `path` only once every
// write and the close succeeded (with `sync`, once the bytes are on the disk too).
// The new file gets `permissions` when they are not empty and, when `modTime` is not negative,
// that last-write time (seconds since the epoch) before the rename, so nobody sees it undated.
// Empty on success, else the system's reason ("No space left on device"); `path` is then as it
// was and the temporary file gone. `fresh` says `path` is not expected to exist: where the file
// system can, the bytes then go to a file without a name that is linked in as `path` once
// complete (a name that turns out to be taken is replaced as above).
QString ReplaceFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                    qint64 modTime, bool fresh = false, bool sync = false);

// For tests: the files ReplaceFile makes take only `bytes` more bytes in all; the write that
// passes the limit is cut there and the next one fails with "No space left on device", as on a
// full disk. A negative value lifts the limit (the default).
void SetWriteLimitForTesting(qint64 bytes);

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
// Makes the folder `path` for its user alone (no access for group or others); true when it was
// made or an entry of that name is there already, else `error` gets the system's reason.
bool MakePrivateFolder(const QString &path, QString &error);
// Makes a new folder for its user alone named `pattern` with its last six characters ("XXXXXX")
// replaced, so that the name is one nobody has; gives its path, or empty with `error` set to the
// system's reason.
QString MakeUniqueFolder(const QString &pattern, QString &error);

// The user id the program runs as (the effective one, which owns what it makes).
qint64 CurrentUserId();
// False only when no process of id `pid` (above 0) exists; one that runs under another user does.
bool ProcessExists(qint64 pid);
// When process `pid` started, in clock ticks after boot; -1 when the system does not tell.
qint64 ProcessStartTicks(qint64 pid);

// Waits at most `timeoutMs` for the socket `socket` to have bytes to read (with `forWriting`,
// room for bytes to send): 1 when it has, 0 when the time ran out or a signal came first, -1
// when the wait failed.
int WaitForSocket(qintptr socket, bool forWriting, int timeoutMs);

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

// An exclusive lock on the file `path` (created when missing, never read or written), held by
// `handle` until ReleaseFileLock or the end of the process, whatever way it ends. Another holder,
// in this process or another, makes it Busy without waiting; Failed sets `error` to the system's
// reason (the folder is read-only, say).
enum class FileLockOutcome { Taken, Busy, Failed };
FileLockOutcome TryLockFile(const QString &path, int &handle, QString &error);
void ReleaseFileLock(int handle);

} // namespace platform
