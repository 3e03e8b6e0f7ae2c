#pragma once
// A small tmpfs mounted over a folder for one test, and unmounted when it goes out of scope: a
// real full disk, as a user's machine has one. Mounting needs root (as CI runs); elsewhere the
// test skips.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class SmallTmpfs {
public:
    SmallTmpfs() = default;
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

    // Mounts a tmpfs of `kib` KiB over `folder` (made when missing); false with `why` set when it
    // cannot be mounted.
    bool mount(const QString &folder, int kib, QString &why)
    {
        if (!QDir().mkpath(folder)) {
            why = QStringLiteral("cannot make ") + folder;
            return false;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
            why = QStringLiteral("cannot mount a tmpfs (") + QString::fromLocal8Bit(std::strerror(errno))
                  + QStringLiteral("); a real full disk needs root");
            return false;
        }
        m_folder = folder;
        m_mounted = true;
        return true;
    }

    // Fills what room is left with the file `name` in the mounted folder; true once a write
    // failed for want of space.
    bool fill(const QString &name = QStringLiteral("filler"))
    {
        QFile f(m_folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        for (int i = 0; i < 1 << 20; ++i)
            if (f.write(block) != block.size())
                return true;
        return false;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
