#pragma once
// ZIP archives whose entries are made as they are written (a bomb of gigabytes costs a few
// megabytes on disk and no more in memory), for the tests and the benchmarks of the archive check.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <zip.h>

namespace zipbomb {

// An entry of `size` bytes made as it is read: `head`, then `fill` over and over (zeros when
// empty). Deflated at the fastest level, so a bomb of hundreds of megabytes is small and quick.
struct Generated {
    QByteArray head;
    QByteArray block;
    zip_uint64_t size = 0;
    zip_uint64_t at = 0;
    zip_error_t error;
};

inline zip_int64_t GeneratedSource(void *user, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *g = static_cast<Generated *>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        g->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto *out = static_cast<char *>(data);
        const zip_uint64_t n = std::min(len, g->size - g->at);
        for (zip_uint64_t i = 0; i < n;) {
            const zip_uint64_t at = g->at + i;
            if (at < zip_uint64_t(g->head.size())) {
                out[i++] = g->head.at(qsizetype(at));
                continue;
            }
            const zip_uint64_t in = (at - zip_uint64_t(g->head.size())) % zip_uint64_t(g->block.size());
            const zip_uint64_t k = std::min(n - i, zip_uint64_t(g->block.size()) - in);
            memcpy(out + i, g->block.constData() + in, size_t(k));
            i += k;
        }
        g->at += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = g->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&g->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&g->error);
        delete g;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&g->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A ZIP of one generated entry `name`, or of `count` small ones "e00001.18o", ... holding `head`.
inline bool MakeBombZip(const QString &path, const char *name, const QByteArray &head, const QByteArray &fill,
                 qint64 size, int count = 1)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (int i = 0; i < count; ++i) {
        auto *g = new Generated;
        g->head = head;
        g->block = fill.isEmpty() ? QByteArray(1 << 16, '\0') : fill;
        g->size = zip_uint64_t(std::max<qint64>(size, head.size()));
        zip_error_init(&g->error);
        zip_source_t *src = zip_source_function(z, &GeneratedSource, g);
        const QByteArray entry =
            count == 1 ? QByteArray(name)
                       : QByteArray("e") + QByteArray::number(i).rightJustified(5, '0') + ".18o";
        const zip_int64_t index = src ? zip_file_add(z, entry.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(z) == 0;
}

}  // namespace zipbomb
