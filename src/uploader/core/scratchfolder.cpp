#include "scratchfolder.h"

#include "filesearch.h"
#include "fileutil.h"
#include "knownfolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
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

} // namespace

QString LoginName()
{
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user") + QString::number(uid);
}

QString TempFolderPath()
{
    return UserTempFolder() + QStringLiteral("Quorvel-") + LoginName() + QStringLiteral("/");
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
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            why = quoted + QStringLiteral(" cannot be checked: ") + Errno(errno);
            return false;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            QDir().mkpath(path.left(slash));
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            why = quoted + QStringLiteral(" cannot be created: ") + Errno(errno);
            return false;
        }
        if (::lstat(native.constData(), &st) != 0) {
            why = quoted + QStringLiteral(" cannot be checked: ") + Errno(errno);
            return false;
        }
    }
    // Another user can create this name first in a shared temporary folder; what is there must be
    // our own private folder before anything in it is deleted or written.
    if (S_ISLNK(st.st_mode)) {
        why = quoted + QStringLiteral(" is a link, not a folder.");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = quoted + QStringLiteral(" is not a folder.");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = quoted + QStringLiteral(" belongs to another user (uid ") + QString::number(st.st_uid)
              + QStringLiteral(").");
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        why = quoted + QStringLiteral(" is open to other users (mode ") + Octal(st.st_mode) + QStringLiteral(").");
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

ExtractOutcome ExtractZipArchive(const QString &archive, const QString &folder, const Reporter &reporter)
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
    const ExtractOutcome outcome = ExtractZipArchive(item, tempFolder, reporter);
    t.damaged = int(outcome.damaged.size());
    t.refused = int(outcome.refused.size());
    const QString files = ListFolderFiles(tempFolder);
    if (files.isEmpty() && outcome.damaged.isEmpty() && outcome.refused.isEmpty()) {
        ReportLog(reporter, QStringLiteral("ERROR no observation file in archive ") + item);
        t.empty = true;
    }
    return files;
}
