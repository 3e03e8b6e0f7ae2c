#pragma once
// A real, small file system for tests of what a full disk does: a tmpfs of a given size mounted
// on a fresh temporary folder, unmounted when the object goes. Mounting needs the right to do so
// (root, or a user namespace that grants it); where it is missing, isMounted() is false and
// reason() says why, for the test's skip line.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray where = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_reason = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    // The mounted folder, without trailing delimiter.
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills what is left of the disk with the file `name` (written until the system refuses);
    // true when it ended full.
    bool fill(const QString &name = QStringLiteral(".filler")) const
    {
        const int fd = ::open(QFile::encodeName(filePath(name)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        int error = 0;
        for (;;) {
            const ssize_t put = ::write(fd, block.constData(), size_t(block.size()));
            if (put < 0) {
                error = errno;
                break;
            }
        }
        // The last partial page: single bytes until none fits.
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return error == ENOSPC;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
