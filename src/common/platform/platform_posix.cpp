// POSIX side of the platform seam (Linux, BSD, macOS).
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform
{

namespace {

// The nine permission bits of a mode and their Qt names.
constexpr struct {
    mode_t bit;
    QFileDevice::Permission permission;
} kPermissionBits[] = {{S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner},
                       {S_IXUSR, QFileDevice::ExeOwner},  {S_IRGRP, QFileDevice::ReadGroup},
                       {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
                       {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther},
                       {S_IXOTH, QFileDevice::ExeOther}};

QFileDevice::Permissions PermissionsOfMode(mode_t mode)
{
    QFileDevice::Permissions permissions;
    for (const auto &b : kPermissionBits)
        if (mode & b.bit)
            permissions |= b.permission;
    return permissions;
}

mode_t ModeOfPermissions(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    for (const auto &b : kPermissionBits)
        if (permissions & b.permission)
            mode |= b.bit;
    return mode;
}

} // namespace

QChar PathDelimiter() { return QLatin1Char('/'); }

void LocaleSeparators(QChar &decimal, QChar &group)
{
    // QLocale::system() follows LC_ALL, LC_NUMERIC and LANG; it never touches the C library's
    // global locale, so no parse elsewhere changes under our feet.
    const QLocale locale = QLocale::system();
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    decimal = dec.isEmpty() ? QLatin1Char('.') : dec.front();
    group = grp.isEmpty() ? QLatin1Char(',') : grp.front();
}

bool VolumeInfo(const QString &path, QString *label)
{
    if (label)
        label->clear();
    if (path.isEmpty())
        return false;
    // Walk up only past names that do not exist yet; any other error (a stale or hung network
    // mount answers ESTALE, ENOTCONN, EIO ...) means the volume does not answer.
    QString probe = QDir::cleanPath(path);
    for (;;) {
        struct statvfs vfs;
        const QByteArray native = QFile::encodeName(probe);
        if (::statvfs(native.constData(), &vfs) == 0)
            break;
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return false;
        const QString parent = slash == 0 ? QStringLiteral("/") : probe.left(slash);
        if (parent == probe)
            return false;
        probe = parent;
    }
    // The label costs a read of the mount table; only ask when someone wants it.
    if (label) {
        const QStorageInfo storage(probe);
        if (storage.isValid())
            *label = storage.name();
    }
    return true;
}

namespace
{
QString EnvFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // Relative entries are invalid in the XDG rules and must be ignored.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}
} // namespace

QString UserConfigFolder()
{
    const QString env = EnvFolder("XDG_CONFIG_HOME");
    if (!env.isEmpty())
        return env;
    const QString home = QDir::homePath();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.config"));
}

QString CommonConfigFolder()
{
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'));
    for (const QString &dir : dirs) {
        if (QDir::isAbsolutePath(dir))
            return QDir::cleanPath(dir);
    }
    return QStringLiteral("/etc/xdg");
}

QString TempFolder() { return QDir::cleanPath(QDir::tempPath()); }

bool FileModTime(const QString &path, qint64 &secs)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return false;
    secs = qint64(st.st_mtim.tv_sec);
    return true;
}

bool RegularFileModTime(const QString &path, qint64 &secs, bool *missing)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    const bool found = ::stat(native.constData(), &st) == 0;
    if (missing)
        *missing = !found && errno == ENOENT;
    if (!found || !S_ISREG(st.st_mode))
        return false;
    secs = qint64(st.st_mtim.tv_sec);
    return true;
}

bool LocalTimeParts(qint64 secs, int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    const time_t t = time_t(secs);
    struct tm parts;
    if (::localtime_r(&t, &parts) == nullptr)
        return false;
    year = parts.tm_year + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
    hour = parts.tm_hour;
    minute = parts.tm_min;
    second = parts.tm_sec;
    return true;
}

bool SetFileModTime(const QString &path, qint64 secs)
{
    // The stamp goes through a handle opened for writing, so a file the user may not write
    // keeps its stamp (changing the time alone needs only ownership).
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 &&
              S_ISREG(st.st_mode)
              // root opens anything; a file without any write bit still counts as read-only.
              && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (ok) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(secs);
        times[1].tv_nsec = 0;
        ok = ::futimens(fd, times) == 0;
    }
    ::close(fd);
    return ok;
}

bool ListFolder(const QString &folder, QList<FolderEntry> &entries)
{
    entries.clear();
    const QByteArray native = QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return false;
    QByteArray path = native;
    if (!path.endsWith('/'))
        path += '/';
    const qsizetype base = path.size();
    while (const struct dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            // Some file systems leave the kind to a status query of the entry itself.
            struct stat st;
            path.truncate(base);
            path += name;
            isFolder = ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append(FolderEntry{QFile::decodeName(name), isFolder});
    }
    ::closedir(dir);
    return true;
}

bool DeleteEntry(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::unlink(native.constData()) == 0;
}

bool MakePrivateFolder(const QString &path, QString &error)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST)
        return true;
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QString MakeUniqueFolder(const QString &pattern, QString &error)
{
    QByteArray name = QFile::encodeName(pattern);
    // mkdtemp picks a name nobody has and makes the folder for this user alone (0700).
    if (!::mkdtemp(name.data())) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    return QFile::decodeName(name);
}

qint64 CurrentUserId() { return qint64(::geteuid()); }

bool ProcessExists(qint64 pid)
{
    // EPERM: it runs, under another user.
    return !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

qint64 ProcessStartTicks(qint64 pid)
{
    // Field 22 of /proc/<pid>/stat.
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.read(4096);
    // The program's name in parentheses may hold blanks and parentheses itself: the fields after
    // it are counted from the last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is the state, field 3 of the line; the start is field 22.
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    return ok ? start : -1;
}

int WaitForSocket(qintptr socket, bool forWriting, int timeoutMs)
{
    pollfd p{};
    p.fd = int(socket);
    p.events = forWriting ? POLLOUT : POLLIN;
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    return rc > 0 ? 1 : 0;
}

QString DefaultOpenProgram() { return QStringLiteral("xdg-open"); }

bool StartDetached(const QString &program, const QStringList &args, const QString &workingFolder, qint64 &pid)
{
    pid = 0;
    return QProcess::startDetached(program, args, workingFolder, &pid);
}

QString ProgramPath() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

FileLockOutcome TryLockFile(const QString &path, int &handle, QString &error)
{
    handle = -1;
    // Without following a link: the lock is a file of ours, never one somebody pointed us at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          0600);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return FileLockOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QStringLiteral("it is no regular file");
        ::close(fd);
        return FileLockOutcome::Failed;
    }
    // flock belongs to the open file: a second open of the same file, even in this process,
    // does not share it.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return FileLockOutcome::Busy;
        error = QString::fromLocal8Bit(std::strerror(err));
        return FileLockOutcome::Failed;
    }
    handle = fd;
    return FileLockOutcome::Taken;
}

void ReleaseFileLock(int handle)
{
    if (handle >= 0)
        ::close(handle); // closing the only descriptor of the open file lets the lock go
}

namespace {

void FillStatus(const struct stat &st, FileStatus &status)
{
    if (S_ISREG(st.st_mode))
        status.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        status.kind = FileKind::Folder;
    else if (S_ISFIFO(st.st_mode))
        status.kind = FileKind::Fifo;
    else if (S_ISSOCK(st.st_mode))
        status.kind = FileKind::Socket;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        status.kind = FileKind::Device;
    else if (S_ISLNK(st.st_mode))
        status.kind = FileKind::Link;
    else
        status.kind = FileKind::Other;
    status.size = qint64(st.st_size);
    status.modTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    status.device = quint64(st.st_dev);
    status.inode = quint64(st.st_ino);
    status.permissions = unsigned(st.st_mode) & 07777u;
    status.owner = qint64(st.st_uid);
    status.error.clear();
}

} // namespace

bool QueryFileStatus(const QString &path, FileStatus &status)
{
    status = FileStatus();
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) {
        status.missing = errno == ENOENT || errno == ENOTDIR;
        status.error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    FillStatus(st, status);
    return true;
}

bool QueryOpenFileStatus(int handle, FileStatus &status)
{
    status = FileStatus();
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0) {
        status.error = QString::fromLocal8Bit(std::strerror(handle < 0 ? EBADF : errno));
        return false;
    }
    FillStatus(st, status);
    return true;
}

bool SameFileVersion(const FileStatus &a, const FileStatus &b)
{
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modTimeNs == b.modTimeNs;
}

bool QueryEntryStatus(const QString &path, FileStatus &status)
{
    status = FileStatus();
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) {
        status.missing = errno == ENOENT;
        status.error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    FillStatus(st, status);
    return true;
}

qint64 EntryMountId(const QString &path)
{
#ifdef STATX_MNT_ID
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0
        && (sx.stx_mask & STATX_MNT_ID))
        return qint64(sx.stx_mnt_id);
#else
    Q_UNUSED(path);
#endif
    return -1;
}

RegularReadOutcome ReadRegularFile(const QString &path, QByteArray &bytes, QString &error, qint64 maxBytes,
                                   FileStatus *status)
{
    const auto reason = [&error](int code) { error = QString::fromLocal8Bit(std::strerror(code)); };
    bytes.resize(0); // keeps the room of an array that is not shared, for the next file
    const QByteArray native = QFile::encodeName(path);
    int fd;
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    do
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason(errno);
        return RegularReadOutcome::CannotOpen;
    }
    const auto fail = [fd](RegularReadOutcome outcome) {
        ::close(fd);
        return outcome;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason(errno);
        return fail(RegularReadOutcome::CannotOpen);
    }
    FileStatus at;
    FillStatus(st, at);
    if (status)
        *status = at;
    if (at.kind == FileKind::Folder) {
        reason(EISDIR);
        return fail(RegularReadOutcome::CannotOpen);
    }
    if (at.kind != FileKind::Regular) {
        error = QStringLiteral("not a regular file");
        return fail(RegularReadOutcome::NotRegular);
    }
    if (at.size > maxBytes) {
        error = QStringLiteral("too large");
        return fail(RegularReadOutcome::TooLarge);
    }
    // A regular file's reads do not wait; the flag goes so that they behave as usual all the same.
    // (Opened with no other status flag: clearing them all clears that one.)
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        reason(errno);
        return fail(RegularReadOutcome::CannotOpen);
    }
    // One byte more than the size it has now: a single read then meets the end. A file that
    // grows is read up to one byte past the limit, which tells it is too large.
    bytes.resize(qsizetype(at.size) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > maxBytes) {
                bytes.clear();
                error = QStringLiteral("too large");
                return fail(RegularReadOutcome::TooLarge);
            }
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maxBytes + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason(errno);
            bytes.clear();
            return fail(RegularReadOutcome::CannotRead);
        }
        if (got == 0)
            break;
        used += got;
        // A file that gave exactly the size it reported, with room left for more, is read to
        // its end: no further read to be told so.
        if (used == qsizetype(at.size) && used < bytes.size())
            break;
    }
    ::close(fd);
    if (used > maxBytes) {
        bytes.clear();
        error = QStringLiteral("too large");
        return RegularReadOutcome::TooLarge;
    }
    bytes.truncate(used);
    return RegularReadOutcome::Read;
}

QString WriteRefusal(const QString &file, QFileDevice::Permissions *permissions)
{
    constexpr mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    if (permissions)
        *permissions = {};
    struct stat st;
    const QByteArray native = QFile::encodeName(file);
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(native.constData(), W_OK) != 0 || !(st.st_mode & writeBits))
            return QStringLiteral("the file is read-only");
        if (permissions)
            *permissions = PermissionsOfMode(st.st_mode);
        return QString();
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("the folder does not exist");
    if (::access(folder.constData(), W_OK) != 0 || !(st.st_mode & writeBits))
        return QStringLiteral("the folder is read-only");
    return QString();
}

namespace {

// What is left of the write limit a test set; negative: none.
std::atomic<qint64> writeLimit{-1};

// One write(2), cut or refused the way a full disk would once a test's write limit is reached.
ssize_t LimitedWrite(int fd, const char *data, size_t size)
{
    qint64 left = writeLimit.load();
    if (left >= 0) {
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = size_t(std::min<qint64>(qint64(size), left));
    }
    const ssize_t put = ::write(fd, data, size);
    if (put > 0 && left >= 0)
        writeLimit.fetch_sub(put);
    return put;
}

int WriteAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = LimitedWrite(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno != EINTR)
            return errno;
        if (put == 0)
            return EIO; // a write that takes nothing would never end
        if (put > 0)
            done += put;
    }
    return 0;
}

// The content, permissions and date of a file being made, on its handle.
int FillFile(int fd, const QByteArray &bytes, QFileDevice::Permissions permissions, qint64 modTime, bool sync)
{
    int error = WriteAll(fd, bytes);
    if (error == 0 && sync && ::fdatasync(fd) != 0)
        error = errno;
    if (error == 0 && permissions && ::fchmod(fd, ModeOfPermissions(permissions)) != 0)
        error = errno;
    if (error == 0 && modTime >= 0) {
        // A date the file system cannot hold leaves the file dated now: the caller's stamp check
        // then sees a mismatch, which costs a fresh write, never a wrong answer.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(modTime);
        times[1].tv_nsec = 0;
        ::futimens(fd, times);
    }
    return error;
}

// A name of its own beside `native` for this process and write, never one a reader looks for.
QByteArray TemporaryName(const QByteArray &native)
{
    static std::atomic<quint64> counter{0};
    static const QByteArray prefix = ".~" + QByteArray::number(qint64(::getpid())) + '.';
    return native + prefix + QByteArray::number(counter++);
}

// A file without a name, in the folder of `native`, linked in under that name once its content and
// date are complete: no reader ever sees it half written. With `replace` (or when the name turns
// out to be taken) it is linked in under a temporary name and renamed over `native` at once, so a
// process killed while writing leaves no temporary file behind. False when the file system
// (or a missing /proc) does not allow this, and nothing was done; true when it was done, `error`
// then telling whether it failed.
bool LinkUnnamedFile(const QByteArray &native, const QByteArray &bytes, QFileDevice::Permissions permissions,
                     qint64 modTime, bool sync, bool replace, QString &error)
{
#ifdef O_TMPFILE
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    int fd;
    do
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const auto done = [&error](int code) {
        error = code == 0 ? QString() : QString::fromLocal8Bit(std::strerror(code));
        return true;
    };
    if (const int code = FillFile(fd, bytes, permissions, modTime, sync); code != 0) {
        ::close(fd);
        return done(code);
    }
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
    const auto linkAs = [&handle](const QByteArray &name) {
        return ::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!replace) {
        if (linkAs(native)) {
            ::close(fd);
            return done(0);
        }
        if (errno != EEXIST) {
            ::close(fd);
            return false;
        }
    }
    QByteArray temp;
    for (int attempt = 0; attempt < 16 && temp.isEmpty(); ++attempt) {
        const QByteArray name = TemporaryName(native);
        if (linkAs(name))
            temp = name;
        else if (errno != EEXIST)
            break;
    }
    ::close(fd);
    if (temp.isEmpty())
        return false;
    if (::rename(temp.constData(), native.constData()) == 0)
        return done(0);
    const int renameError = errno;
    ::unlink(temp.constData());
    return done(renameError);
#else
    Q_UNUSED(native);
    Q_UNUSED(bytes);
    Q_UNUSED(permissions);
    Q_UNUSED(modTime);
    Q_UNUSED(sync);
    Q_UNUSED(replace);
    Q_UNUSED(error);
    return false;
#endif
}

} // namespace

void SetWriteLimitForTesting(qint64 bytes) { writeLimit.store(bytes < 0 ? -1 : bytes); }

QString ReplaceFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                    qint64 modTime, bool fresh, bool sync)
{
    const auto reason = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    const QByteArray native = QFile::encodeName(path);
    QByteArray temp;
    {
        QString error;
        if (LinkUnnamedFile(native, bytes, permissions, modTime, sync, !fresh, error))
            return error;
    }
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = TemporaryName(native);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16))
            return reason(errno);
    }
    int error = FillFile(fd, bytes, permissions, modTime, sync);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), native.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return reason(error);
    }
    return QString();
}

void PinLocalTimeZone()
{
    // Without TZ, every tzset() (Qt calls it before each local time conversion, mktime does too)
    // checks /etc/localtime again: a dozen status queries per report in a run. ":/etc/localtime"
    // names the same zone file, read once; Qt takes that value as "the system's zone" as well.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    ::tzset();
}

} // namespace platform
