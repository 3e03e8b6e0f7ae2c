#pragma once
// What every fuzz target shares: a private scratch folder for inputs that the code under test
// only reads from a file, a check that ends the run when a promise of the code is broken, and a
// Reporter that swallows what it is told.
#include "reporter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// A broken promise is a finding like a crash: libFuzzer saves the input when the process aborts.
#define FUZZ_CHECK(cond, what)                                                                              \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, #cond, what); \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// The bytes of one input, without a copy; valid during LLVMFuzzerTestOneInput only.
inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of this process below the temporary folder ($TMPDIR), removed when the process ends
// normally; ends with "/".
inline const QString &ScratchFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    static const QString path = []() -> QString {
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a scratch folder: %s\n", qPrintable(dir.errorString()));
            std::abort();
        }
        return dir.path() + QLatin1Char('/');
    }();
    return path;
}

// Replaces the file `path` by the given bytes; aborts when it cannot (that is the machine's
// fault, not the input's, and must not pass for a finding-free run).
inline void WriteFile(const QString &path, const uint8_t *data, size_t size)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("fuzz: open");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0) {
            std::perror("fuzz: write");
            std::abort();
        }
        done += size_t(w);
    }
    ::close(fd);
}

// A Reporter whose three members are set and do nothing, so every reporting path runs.
inline Reporter QuietReporter(bool withDebug)
{
    Reporter r;
    r.log = [](const QString &) {};
    r.status = [](const QString &) {};
    if (withDebug)
        r.debug = [](const QString &) {};
    return r;
}

} // namespace fuzz
