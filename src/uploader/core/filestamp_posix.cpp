/*
 * Reads file stamps with fstat and stat, both through Fill(), so the stamp of an open file and
 * that of a name can be compared.
 */
#include "filestamp.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace {

void Fill(const struct stat &st, FileStamp &stamp)
{
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    stamp.modTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + qint64(st.st_mtim.tv_nsec);
}

} // namespace

bool StampOfOpenFile(int handle, FileStamp &stamp)
{
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0)
        return false;
    Fill(st, stamp);
    return true;
}

bool StampOfNamedFile(const QString &path, FileStamp &stamp, bool *missing)
{
    if (missing)
        *missing = false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Other errors, such as a denied folder, do not prove the name absent.
        if (missing)
            *missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    Fill(st, stamp);
    return true;
}
