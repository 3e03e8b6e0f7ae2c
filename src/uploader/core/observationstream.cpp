#include "observationstream.h"

#include "observationfile.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <vector>

namespace {

constexpr qsizetype kHeadBytes = 6;
constexpr qsizetype kBlockBytes = 1 << 16;

// The packagings OPUS takes, each with its own library in libarchive.
struct Filter {
    const char *name;
    int (*add)(archive *);
    int code;
};
const Filter kFilters[] = {
    {"gzip", archive_read_support_filter_gzip, ARCHIVE_FILTER_GZIP},
    {"compress", archive_read_support_filter_compress, ARCHIVE_FILTER_COMPRESS},
    {"bzip2", archive_read_support_filter_bzip2, ARCHIVE_FILTER_BZIP2},
    {"xz", archive_read_support_filter_xz, ARCHIVE_FILTER_XZ},
};

} // namespace

QString PackagingOf(QByteArrayView head)
{
    const auto starts = [&](std::initializer_list<unsigned char> magic) {
        if (head.size() < qsizetype(magic.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char m : magic)
            if (quint8(head.at(i++)) != m)
                return false;
        return true;
    };
    if (starts({0x1f, 0x8b}))
        return QStringLiteral("gzip");
    if (starts({0x1f, 0x9d}))
        return QStringLiteral("compress");
    if (starts({'B', 'Z', 'h'}))
        return QStringLiteral("bzip2");
    if (starts({0xfd, '7', 'z', 'X', 'Z', 0x00}))
        return QStringLiteral("xz");
    return QString();
}

struct ObservationStream::Impl {
    Source source;
    QString error;
    QString packaging;
    bool started = false;
    bool ended = false;
    bool failed = false;
    qint64 given = 0; // bytes of text handed out

    // The first bytes, read to tell the packaging, handed out before anything else.
    char head[kHeadBytes] = {};
    qsizetype headSize = 0;
    qsizetype headGiven = 0;

    archive *packed = nullptr;
    std::vector<char> block; // raw bytes handed to libarchive
    bool sourceError = false;

    ~Impl()
    {
        if (packed)
            archive_read_free(packed);
    }

    // Raw bytes: what is left of the head first, then the source.
    qint64 raw(char *buffer, qint64 n)
    {
        if (headGiven < headSize) {
            const qint64 k = std::min<qint64>(n, headSize - headGiven);
            std::memcpy(buffer, head + headGiven, size_t(k));
            headGiven += k;
            return k;
        }
        QString why;
        const qint64 got = source(buffer, n, why);
        if (got < 0 && error.isEmpty())
            error = why.isEmpty() ? QStringLiteral("read error") : why;
        return got;
    }

    static la_ssize_t feed(archive *a, void *client, const void **buffer)
    {
        Impl *self = static_cast<Impl *>(client);
        const qint64 got = self->raw(self->block.data(), qint64(self->block.size()));
        if (got < 0) {
            self->sourceError = true;
            archive_set_error(a, EIO, "%s", self->error.toLocal8Bit().constData());
            return -1;
        }
        *buffer = self->block.data();
        return la_ssize_t(got);
    }

    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        failed = true;
        return false;
    }

    // Reads the head and, for packed data, sets libarchive up behind it.
    bool start()
    {
        started = true;
        while (headSize < kHeadBytes) {
            QString why;
            const qint64 got = source(head + headSize, kHeadBytes - headSize, why);
            if (got < 0)
                return fail(why.isEmpty() ? QStringLiteral("read error") : why);
            if (got == 0)
                break;
            headSize += got;
        }
        packaging = PackagingOf(QByteArrayView(head, headSize));
        if (packaging.isEmpty())
            return true;

        packed = archive_read_new();
        if (!packed)
            return fail(QStringLiteral("out of memory"));
        // Only the four packagings OPUS takes. A file packed twice (a .gz of a .Z, say) is
        // unpacked twice, so all four are there; the one the signature names must have its own
        // library, not fall back on an outside program run on the file's bytes.
        int registered = ARCHIVE_FATAL;
        for (const Filter &f : kFilters) {
            const int r = f.add(packed);
            if (packaging == QLatin1String(f.name))
                registered = r;
        }
        if (registered != ARCHIVE_OK)
            return fail(QStringLiteral("this build cannot unpack ") + packaging + QStringLiteral(" data"));
        archive_read_support_format_raw(packed);
        block.resize(kBlockBytes);
        if (archive_read_open(packed, this, nullptr, &Impl::feed, nullptr) != ARCHIVE_OK)
            return fail(archiveError());
        // When no filter takes the data (a header cut short, an unknown method), libarchive would
        // hand the bytes on as they stand: the signature promised packed data, so it is damaged.
        const int filters = archive_filter_count(packed); // the last one only reads the source
        if (filters < 2 || archive_filter_code(packed, filters - 2) != filterCode())
            return fail(packaging + QStringLiteral(" data is damaged (its header cannot be read)"));
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(packed, &entry);
        if (r == ARCHIVE_EOF) {
            ended = true; // packed data of nothing
            return true;
        }
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return fail(archiveError());
        return true;
    }

    // libarchive's code of the filter for the packaging its signature names.
    int filterCode() const
    {
        for (const Filter &f : kFilters)
            if (packaging == QLatin1String(f.name))
                return f.code;
        return ARCHIVE_FILTER_NONE;
    }

    QString archiveError() const
    {
        if (sourceError && !error.isEmpty())
            return error;
        const char *text = packed ? archive_error_string(packed) : nullptr;
        const QString why = text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable data");
        return packaging + QStringLiteral(" data is damaged (") + why + QLatin1Char(')');
    }

    qint64 read(char *buffer, qint64 n)
    {
        if (!started && !start())
            return -1;
        if (failed)
            return -1;
        if (ended || n <= 0)
            return 0;
        if (!packed) {
            const qint64 got = raw(buffer, n);
            if (got < 0)
                failed = true;
            return got;
        }
        const la_ssize_t got = archive_read_data(packed, buffer, size_t(n));
        if (got < 0) {
            fail(archiveError());
            return -1;
        }
        if (got == 0)
            ended = true;
        return qint64(got);
    }
};

ObservationStream::ObservationStream(Source source) : d(std::make_unique<Impl>())
{
    d->source = std::move(source);
}

ObservationStream::ObservationStream(ObservationFile &file)
    : ObservationStream(Source([&file, offset = qint64(0)](char *buffer, qint64 n, QString &error) mutable {
          if (!file.isOpen()) {
              error = file.errorString();
              return qint64(-1);
          }
          const qint64 got = file.readAt(offset, buffer, n);
          if (got < 0) {
              error = file.file().errorString();
              return got;
          }
          offset += got;
          return got;
      }))
{
}

ObservationStream::ObservationStream(QByteArrayView bytes)
    : ObservationStream(Source([bytes, offset = qsizetype(0)](char *buffer, qint64 n, QString &) mutable {
          const qsizetype k = std::min<qsizetype>(qsizetype(n), bytes.size() - offset);
          if (k > 0)
              std::memcpy(buffer, bytes.data() + offset, size_t(k));
          offset += k;
          return qint64(k);
      }))
{
}

ObservationStream::~ObservationStream() = default;

qint64 ObservationStream::read(char *buffer, qint64 n)
{
    const qint64 got = d->read(buffer, n);
    if (got > 0)
        d->given += got;
    return got;
}

qint64 ObservationStream::bytesRead() const
{
    return d->given;
}

QString ObservationStream::packaging() const
{
    return d->packaging;
}

QString ObservationStream::errorString() const
{
    return d->error;
}

QString UnpackLibraryVersion()
{
    return QString::fromLatin1(archive_version_string());
}
