#include "scratchfolder.h"

#include "filesearch.h"
#include "fileutil.h"
#include "knownfolders.h"
#include "observationstream.h"
#include "platform/platform.h"
#include "rinexheader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

QString Errno(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString Octal(unsigned mode)
{
    return QStringLiteral("0") + QString::number(mode & 07777, 8);
}

// Whole seconds since the epoch of a time in nanoseconds, counted as the system counts them (a
// time before 1970 rounds down).
qint64 WholeSeconds(qint64 ns)
{
    return ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0);
}

// Closes the archive on every way out, also when an extraction error is thrown.
struct ZipCloser {
    zip_t *zip = nullptr;
    ~ZipCloser()
    {
        if (zip)
            zip_discard(zip);
    }
};

struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct EntryCloser {
    zip_file_t *file = nullptr;
    ~EntryCloser()
    {
        if (file)
            zip_fclose(file);
    }
};

// Why an entry name must not be extracted, or empty when it may be.
QString RefusalReason(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()))
        return QStringLiteral("its name is an absolute path.");
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return QStringLiteral("its name climbs out with \"..\".");
    return QString();
}

bool IsLinkEntry(zip_t *zip, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0)
        return false;
    // Unix mode bits live in the high half of the external attributes; other systems store no links.
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString BaseName(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}

// Whether the process that wrote an owner file is still running: a process of that id exists
// and, where the system tells start times, it started when the owner did (ids are reused).
bool OwnerAlive(qint64 pid, qint64 start)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    if (!platform::ProcessExists(pid))
        return false;
    if (start >= 0) {
        const qint64 now = platform::ProcessStartTicks(pid);
        if (now >= 0 && now != start)
            return false;
    }
    return true;
}

// The process id and start time an owner file in `folder` (with its delimiter) names; false when
// there is none that reads (a link, no plain file, another text).
bool ReadOwnerFile(const QString &folder, qint64 &pid, qint64 &start)
{
    FdCloser fd;
    fd.fd = ::open(QFile::encodeName(folder + ScratchOwnerFileName()).constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd.fd < 0)
        return false;
    platform::FileStatus status;
    if (!platform::QueryOpenFileStatus(fd.fd, status) || status.kind != platform::FileKind::Regular)
        return false;
    char text[128];
    const ssize_t n = ::read(fd.fd, text, sizeof text);
    if (n <= 0 || n == ssize_t(sizeof text))
        return false;
    const QList<QByteArray> parts = QByteArray(text, qsizetype(n)).trimmed().split(' ');
    bool pidOk = false, startOk = false;
    if (parts.size() == 2) {
        pid = parts.at(0).toLongLong(&pidOk);
        start = parts.at(1).toLongLong(&startOk);
    }
    return pidOk && startOk;
}

// Where a folder lies: its device, and the mount it belongs to where the system tells (a bind
// mount of a folder of the same file system has the same device, but a mount of its own).
struct MountPlace {
    quint64 device = 0;
    qint64 mount = -1; // -1: not told
    bool operator==(const MountPlace &o) const
    {
        return device == o.device && (mount < 0 || o.mount < 0 || mount == o.mount);
    }
};

MountPlace MountPlaceOf(const QString &path, const platform::FileStatus &status)
{
    return MountPlace{status.device, platform::EntryMountId(path)};
}

// RemoveTree below `top`, where the top folder lies (null: `path` is the top). A folder elsewhere
// (a file system mounted there, a bind mount included) is not entered and stays, named in `kept`.
bool RemoveTreeOn(const QString &path, const MountPlace *top, QStringList *kept)
{
    platform::FileStatus status;
    if (!platform::QueryEntryStatus(path, status))
        return status.missing;
    if (status.kind != platform::FileKind::Folder)
        return platform::DeleteEntry(path);
    const MountPlace here = MountPlaceOf(path, status);
    if (top && !(here == *top)) {
        if (kept)
            *kept << path;
        return false;
    }
    QList<platform::FolderEntry> entries;
    platform::ListFolder(path, entries);
    bool whole = true;
    for (const platform::FolderEntry &entry : std::as_const(entries)) {
        const QString child = path + QLatin1Char('/') + entry.name;
        if (entry.folder)
            whole = RemoveTreeOn(child, top ? top : &here, kept) && whole;
        else
            whole = platform::DeleteEntry(child) && whole;
    }
    return ::rmdir(QFile::encodeName(path).constData()) == 0 && whole;
}

// Removes the folder `path` (no trailing delimiter) and everything below it. What is a link, or no
// folder at all, is removed as an entry: nothing outside the tree is ever touched, and the
// removal never leaves the file system of `path` (a folder another file system is mounted on
// stays with all in it, and is added to `kept`). True when nothing of it is left.
bool RemoveTree(const QString &path, QStringList *kept = nullptr)
{
    return RemoveTreeOn(path, nullptr, kept);
}

} // namespace

QString LoginName()
{
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user") + QString::number(uid);
}

QString ScratchFolderPrefix()
{
    return QStringLiteral("Quorvel-") + LoginName() + QLatin1Char('-');
}

QString ScratchOwnerFileName()
{
    return QStringLiteral(".quorvel-owner");
}

RunScratchFolder::RunScratchFolder(const QString &parent)
{
    const QString under = AddBackslash(parent.isEmpty() ? UserTempFolder() : parent);
    QDir().mkpath(under);
    const QString pattern = under + ScratchFolderPrefix() + QStringLiteral("XXXXXX");
    QString error;
    const QString made = platform::MakeUniqueFolder(pattern, error);
    if (made.isEmpty()) {
        m_error = QStringLiteral("Temp folder '") + pattern + QStringLiteral("' cannot be created: ") + error;
        return;
    }
    const QString folder = made + QLatin1Char('/');
    QString why;
    if (!EnsureScratchFolder(folder, why)) {
        m_error = why;
        RemoveTree(folder.chopped(1));
        return;
    }
    // Later runs tell by it whether this folder is still in use.
    const qint64 pid = ::getpid();
    const QByteArray owner =
        QByteArray::number(pid) + ' ' + QByteArray::number(platform::ProcessStartTicks(pid)) + '\n';
    WriteFileOptions fresh;
    fresh.fresh = true;
    const QString written = WriteFileWhole(folder + ScratchOwnerFileName(), owner, fresh);
    if (!written.isEmpty()) {
        m_error = WriteFailureText(folder + ScratchOwnerFileName(), written);
        RemoveTree(folder.chopped(1));
        return;
    }
    m_path = folder;
}

RunScratchFolder::~RunScratchFolder()
{
    remove();
}

bool RunScratchFolder::remove()
{
    if (m_path.isEmpty())
        return true;
    const bool whole = RemoveTree(m_path.chopped(1));
    m_path.clear();
    return whole;
}

QStringList RemoveStaleScratchFolders(const QString &parent, qint64 maxAgeSeconds, QStringList *kept)
{
    QStringList removed;
    if (parent.isEmpty())
        return removed;
    const QString under = AddBackslash(parent);
    const QString prefix = ScratchFolderPrefix();
    QList<platform::FolderEntry> entries;
    platform::ListFolder(under, entries);
    const qint64 now = qint64(std::time(nullptr));
    for (const platform::FolderEntry &entry : std::as_const(entries)) {
        // Only what mkdtemp made from our own prefix: "Quorvel-<user>" of older versions and the
        // folders of other users or programs stay.
        if (!entry.name.startsWith(prefix) || entry.name.size() != prefix.size() + 6)
            continue;
        const QString path = under + entry.name;
        platform::FileStatus status;
        if (!platform::QueryEntryStatus(path, status) || status.kind != platform::FileKind::Folder
            || status.owner != platform::CurrentUserId())
            continue;
        if (now - WholeSeconds(status.modTimeNs) <= maxAgeSeconds)
            continue;
        qint64 pid = 0, start = -1;
        if (ReadOwnerFile(path + QLatin1Char('/'), pid, start) && OwnerAlive(pid, start))
            continue;
        if (RemoveTree(path, kept))
            removed << path + QLatin1Char('/');
    }
    return removed;
}

bool EnsureScratchFolder(const QString &folder, QString &why)
{
    why.clear();
    const QString path = RemoveBackslash(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
    const QString quoted = QStringLiteral("Temp folder '") + folder + QStringLiteral("'");
    if (path.isEmpty()) {
        why = QStringLiteral("Temp folder is not set.");
        return false;
    }
    platform::FileStatus st;
    if (!platform::QueryEntryStatus(path, st)) {
        if (!st.missing) {
            why = quoted + QStringLiteral(" cannot be checked: ") + st.error;
            return false;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            QDir().mkpath(path.left(slash));
        QString error;
        if (!platform::MakePrivateFolder(path, error)) {
            why = quoted + QStringLiteral(" cannot be created: ") + error;
            return false;
        }
        if (!platform::QueryEntryStatus(path, st)) {
            why = quoted + QStringLiteral(" cannot be checked: ") + st.error;
            return false;
        }
    }
    // Another user can create this name first in a shared temporary folder; what is there must be
    // our own private folder before anything in it is deleted or written.
    if (st.kind == platform::FileKind::Link) {
        why = quoted + QStringLiteral(" is a link, not a folder.");
        return false;
    }
    if (st.kind != platform::FileKind::Folder) {
        why = quoted + QStringLiteral(" is not a folder.");
        return false;
    }
    if (st.owner != platform::CurrentUserId()) {
        why = quoted + QStringLiteral(" belongs to another user (uid ") + QString::number(st.owner)
              + QStringLiteral(").");
        return false;
    }
    if ((st.permissions & 077) != 0) {
        why = quoted + QStringLiteral(" is open to other users (mode ") + Octal(st.permissions) + QStringLiteral(").");
        return false;
    }
    return true;
}

bool EmptyScratchFolder(const QString &folder, QString &why)
{
    if (!EnsureScratchFolder(folder, why))
        return false;
    DeleteFilesByExt(folder, QString());
    return true;
}

namespace {

// Runs `check` on entry `index` read straight from the archive. The check's log lines are held
// back until the data turned out readable: an entry that cannot be read is lost with its own
// "!!! " line (through `lose`), as when it is extracted. True when the entry passed.
template <typename Lose>
bool CheckEntry(zip_t *zip, zip_uint64_t index, const QString &target, const EntryCheck &check,
                ExtractOutcome &outcome, const Lose &lose, const QString &name, const Reporter &reporter)
{
    EntryCloser entry;
    entry.file = zip_fopen_index(zip, index, 0);
    if (!entry.file) {
        lose(name, QString::fromLocal8Bit(zip_strerror(zip)));
        return false;
    }
    QString readError;
    qint64 read = 0;
    ObservationStream data(ObservationStream::Source([&](char *buffer, qint64 n, QString &error) -> qint64 {
        const zip_int64_t got = zip_fread(entry.file, buffer, zip_uint64_t(n));
        if (got < 0) {
            error = readError = QString::fromLocal8Bit(zip_file_strerror(entry.file));
            return -1;
        }
        read += got;
        return qint64(got);
    }));
    QStringList lines;
    Reporter held = reporter;
    held.log = [&lines](const QString &line) { lines << line; };
    const bool passed = check(data, target, held);
    outcome.checkedBytes += read;
    if (!readError.isEmpty()) {
        lose(name, readError);
        return false;
    }
    for (const QString &line : std::as_const(lines))
        ReportLog(reporter, line);
    if (!passed)
        ++outcome.turnedAway;
    return passed;
}

} // namespace

ExtractOutcome ExtractZipArchive(const QString &archive, const QString &folder, const Reporter &reporter,
                                 const EntryCheck &check)
{
    ExtractOutcome outcome;
    if (!SafeFileExists(archive))
        return outcome;

    int errorCode = 0;
    ZipCloser zc;
    zc.zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &errorCode);
    if (!zc.zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        const QString line = QStringLiteral("!!! Archive ") + archive + QStringLiteral(" cannot be opened: ") + text
                             + QStringLiteral(". Archive skipped.");
        outcome.damaged << line;
        ReportLog(reporter, line);
        return outcome;
    }
    const auto lose = [&](const QString &entry, const QString &text) {
        const QString line = QStringLiteral("!!! Archive entry '") + entry + QStringLiteral("' in ") + archive
                             + QStringLiteral(" cannot be extracted: ") + text + QStringLiteral(". Entry skipped.");
        outcome.damaged << line;
        ReportLog(reporter, line);
    };
    const auto refuse = [&](const QString &entry, const QString &reason) {
        const QString line = QStringLiteral("!!! Archive entry '") + entry + QStringLiteral("' in ") + archive
                             + QStringLiteral(" not extracted: ") + reason;
        outcome.refused << line;
        ReportLog(reporter, line);
    };

    const zip_int64_t count = zip_get_num_entries(zc.zip, 0);
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entry names are decoded from UTF-8 or, without the UTF-8 flag, from code page 437.
        const char *raw = zip_get_name(zc.zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            lose(QStringLiteral("#") + QString::number(i), QString::fromLocal8Bit(zip_strerror(zc.zip)));
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        const QString reason = RefusalReason(name);
        if (!reason.isEmpty()) {
            refuse(name, reason);
            continue;
        }
        if (IsLinkEntry(zc.zip, zip_uint64_t(i))) {
            refuse(name, QStringLiteral("it is a link."));
            continue;
        }
        const QString base = BaseName(name);
        if (base.isEmpty() || base == QLatin1String("."))
            continue; // a folder entry
        const QString target = folder + base;
        const QByteArray nativeTarget = QFile::encodeName(target);

        if (check) {
            // Dot files are never sent, so they are not written either.
            if (base.startsWith(QLatin1Char('.')))
                continue;
            if (!CheckEntry(zc.zip, zip_uint64_t(i), target, check, outcome, lose, name, reporter))
                continue;
        }

        EntryCloser ec;
        ec.file = zip_fopen_index(zc.zip, zip_uint64_t(i), 0);
        if (!ec.file) {
            lose(name, QString::fromLocal8Bit(zip_strerror(zc.zip)));
            continue;
        }
        FdCloser fd;
        // O_NOFOLLOW: a link left at the target name is not written through.
        fd.fd = ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd.fd < 0) {
            if (errno == ELOOP)
                refuse(name, QStringLiteral("a link is in the way at ") + target + QStringLiteral("."));
            else
                lose(name, Errno(errno));
            continue;
        }
        // A bad checksum shows only at the end of the data: what was written so far is removed.
        QString failure;
        while (failure.isEmpty()) {
            const zip_int64_t got = zip_fread(ec.file, buffer.data(), buffer.size());
            if (got < 0) {
                failure = QString::fromLocal8Bit(zip_file_strerror(ec.file));
                break;
            }
            if (got == 0)
                break;
            const char *p = buffer.data();
            zip_int64_t left = got;
            while (left > 0) {
                const ssize_t w = ::write(fd.fd, p, size_t(left));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    failure = Errno(errno);
                    break;
                }
                p += w;
                left -= w;
            }
        }
        // An earlier entry of the same base name was replaced (or, on failure, removed with it).
        outcome.extracted.removeAll(target);
        if (!failure.isEmpty()) {
            ::unlink(nativeTarget.constData());
            lose(name, failure);
            continue;
        }
        outcome.extracted << target;
    }
    return outcome;
}

QString PrepareItemFiles(const QString &item, const QString &tempFolder, const Reporter &reporter, ItemTrouble *trouble)
{
    ItemTrouble ignored;
    ItemTrouble &t = trouble ? *trouble : ignored;
    t = ItemTrouble();
    QString why;
    if (!EmptyScratchFolder(tempFolder, why)) {
        t.scratchUnfit = !item.isEmpty();
        if (!item.isEmpty())
            ReportLog(reporter, QStringLiteral("!!! ") + why + QStringLiteral(" Item '") + item
                                    + QStringLiteral("' skipped."));
        return QString();
    }
    QString folder, base, ext;
    SplitFileName(item, folder, base, ext);
    if (ext.toLower() != QLatin1String(".zip"))
        return item;
    if (!SafeFileExists(item)) {
        ReportLog(reporter, QStringLiteral(" File '") + item + QStringLiteral("' does not exist! File skipped."));
        t.missing = true;
        return QString();
    }
    // Each entry is read from the archive first: only a file that would be sent is written, so an
    // entry of gigabytes that is no observation file never reaches the disk.
    // A line about an entry names the file it would have become and the archive it stays in.
    const EntryCheck headerCheck = [&item](ObservationStream &data, const QString &target, const Reporter &r) {
        return ReadRinexHeader(data, target + QStringLiteral(" (from ") + item + QLatin1Char(')'), r).result;
    };
    const ExtractOutcome outcome = ExtractZipArchive(item, tempFolder, reporter, headerCheck);
    t.damaged = int(outcome.damaged.size());
    t.refused = int(outcome.refused.size());
    t.turnedAway = outcome.turnedAway;
    t.checkedBytes = outcome.checkedBytes;
    const QString files = outcome.extracted.join(QLatin1Char(';'));
    if (files.isEmpty() && outcome.damaged.isEmpty() && outcome.refused.isEmpty()
        && outcome.turnedAway == 0) {
        ReportLog(reporter, QStringLiteral("ERROR no observation file in archive ") + item);
        t.empty = true;
    }
    return files;
}
