// Hostile observation files and archives, and servers that never stop answering, against the
// uploader's core calls as a batch makes them: the time each takes and the memory it needs.
//
//   bench_bombs make DIR        writes the bombs into DIR (those already there are kept):
//     xz10g.18o.xz       10 GiB of zeros, xz
//     gzgz100g.18o.gz    100 GiB of zeros, gzip of gzip
//     zip4g.zip          one entry of 4 GiB of zeros
//     zip4ghead.zip      one entry of 4 GiB: a good header without TIME OF LAST OBS, then zeros
//     zip4gtimes.zip     the same with both times in the header (the check needs no epoch)
//     zip10k.zip         10,000 entries that are no observation files
//     zip10krinex.zip    10,000 small observation files
//   bench_bombs check DIR NAME  one bomb as the batch takes it: ReadRinexHeader for a file, the
//                               header check of every entry for an archive (for zip4gtimes the
//                               check only, without the extraction that would follow)
//   bench_bombs reply URL       one upload to URL (a server that trickles or never ends), with the
//                               reply limits the environment sets
// Each prints one line: wall time, peak resident memory of the process and what happened.
#include "observationfile.h"
#include "observationstream.h"
#include "opusupload.h"
#include "rinexheader.h"
#include "scratchfolder.h"
#include "../../tests/support/zipbomb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// Peak resident memory of this process so far, in MiB.
double PeakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

QByteArray Label(const char *body, const char *label)
{
    return QByteArray(body).leftJustified(60, ' ', true) + label + '\n';
}

QByteArray Header(bool lastObs)
{
    return Label("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
           + Label("1234                TRM59800.80     SCIT", "ANT # / TYPE")
           + Label("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
           + (lastObs ? Label("  2018     9    17     3     0    0.0000000     GPS", "TIME OF LAST OBS")
                      : QByteArray())
           + Label("", "END OF HEADER");
}

// 10 GiB of zeros through libarchive's xz writer.
bool MakeXz(const QString &path, qint64 size)
{
    archive *a = archive_write_new();
    archive_write_add_filter_xz(a);
    archive_write_set_filter_option(a, "xz", "compression-level", "1");
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, "bomb");
    archive_entry_set_filetype(e, AE_IFREG);
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    const QByteArray block(int(kMiB), '\0');
    for (qint64 left = size; ok && left > 0; left -= kMiB)
        ok = archive_write_data(a, block.constData(), size_t(kMiB)) == la_ssize_t(kMiB);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// 100 GiB of zeros as gzip of gzip, in seconds: the inner stream is one deflated MiB of zeros
// (flushed whole, so each copy stands alone and ends on a byte) over and over, which the outer
// gzip then packs.
bool MakeGzGz(const QString &path, qint64 size)
{
    const QByteArray zeros(int(kMiB), '\0');
    z_stream raw{};
    if (deflateInit2(&raw, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    QByteArray piece(int(kMiB), '\0');
    raw.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    raw.avail_in = uInt(zeros.size());
    raw.next_out = reinterpret_cast<Bytef *>(piece.data());
    raw.avail_out = uInt(piece.size());
    deflate(&raw, Z_FULL_FLUSH);
    piece.truncate(piece.size() - qsizetype(raw.avail_out));
    deflateEnd(&raw);
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));

    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb9");
    if (!out)
        return false;
    const unsigned char head[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    bool ok = gzwrite(out, head, sizeof head) == int(sizeof head);
    uLong crc = 0;
    QByteArray run;
    for (int i = 0; i < 64; ++i)
        run += piece;
    for (qint64 done = 0; ok && done < size; done += 64 * kMiB) {
        ok = gzwrite(out, run.constData(), unsigned(run.size())) == int(run.size());
        for (int i = 0; i < 64; ++i)
            crc = crc32_combine(crc, pieceCrc, z_off_t(kMiB));
    }
    // The last block (empty, final), then the CRC and the length modulo 2^32, both little-endian.
    const unsigned char last[2] = {0x03, 0x00};
    unsigned char tail[8];
    const quint32 isize = quint32(quint64(size) & 0xffffffffu);
    for (int i = 0; i < 4; ++i) {
        tail[i] = (crc >> (8 * i)) & 0xff;
        tail[4 + i] = (isize >> (8 * i)) & 0xff;
    }
    ok = ok && gzwrite(out, last, 2) == 2 && gzwrite(out, tail, 8) == 8;
    return gzclose(out) == Z_OK && ok;
}

bool MakeZip(const QString &path, const QByteArray &head, qint64 size, int count)
{
    return zipbomb::MakeBombZip(path, "e00000.18o", head, QByteArray(), size, count);
}

int Make(const QString &dir)
{
    QDir().mkpath(dir);
    struct Bomb {
        const char *name;
        std::function<bool(const QString &)> make;
    };
    const Bomb bombs[] = {
        {"xz10g.18o.xz", [](const QString &p) { return MakeXz(p, 10 * kGiB); }},
        {"gzgz100g.18o.gz", [](const QString &p) { return MakeGzGz(p, 100 * kGiB); }},
        {"zip4g.zip", [](const QString &p) { return MakeZip(p, QByteArray(), 4 * kGiB, 1); }},
        {"zip4ghead.zip", [](const QString &p) { return MakeZip(p, Header(false), 4 * kGiB, 1); }},
        {"zip4gtimes.zip", [](const QString &p) { return MakeZip(p, Header(true), 4 * kGiB, 1); }},
        {"zip10k.zip", [](const QString &p) { return MakeZip(p, QByteArray("field notes\n"), 0, 10000); }},
        {"zip10krinex.zip", [](const QString &p) { return MakeZip(p, Header(true), 0, 10000); }},
    };
    for (const Bomb &b : bombs) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(b.name);
        if (QFileInfo::exists(path))
            continue;
        QElapsedTimer t;
        t.start();
        const QString part = path + QStringLiteral(".part");
        if (!b.make(part) || !QFile::rename(part, path)) {
            std::fprintf(stderr, "bench_bombs: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("made %-16s %10lld bytes on disk in %.1f s\n", b.name,
                    static_cast<long long>(QFileInfo(path).size()), t.nsecsElapsed() / 1e9);
    }
    return 0;
}

int Check(const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "bench_bombs: %s is missing (bench_bombs make first)\n", qPrintable(path));
        return 1;
    }
    const double before = PeakRssMiB();
    QStringList lines;
    Reporter reporter;
    reporter.log = [&lines](const QString &s) { lines << s; };
    QElapsedTimer t;
    t.start();
    qint64 read = 0;
    QString outcome;
    int left = -1;
    if (!name.endsWith(QLatin1String(".zip"))) {
        ObservationFile file(path);
        ObservationStream stream(file);
        const RinexHeaderInfo info = ReadRinexHeader(stream, path, reporter);
        read = stream.bytesRead();
        outcome = info.result ? QStringLiteral("passed") : QStringLiteral("refused");
    } else {
        RunScratchFolder run;
        if (name == QLatin1String("zip4gtimes.zip")) {
            // What the check takes; the extraction that follows would write the 4 GiB.
            int passed = 0;
            const ExtractOutcome o = ExtractZipArchive(
                path, run.path(), reporter,
                [&passed](ObservationStream &data, const QString &target, const Reporter &r) {
                    passed += ReadRinexHeader(data, target, r).result ? 1 : 0;
                    return false;
                });
            read = o.checkedBytes;
            outcome = QString::number(passed) + QStringLiteral(" passed the check (not extracted here)");
        } else {
            ItemTrouble trouble;
            const QString files = PrepareItemFiles(path, run.path(), reporter, &trouble);
            read = trouble.checkedBytes;
            outcome = QString::number(files.isEmpty() ? 0 : files.count(QLatin1Char(';')) + 1)
                      + QStringLiteral(" extracted, ") + QString::number(trouble.turnedAway)
                      + QStringLiteral(" refused");
        }
        left = int(QDir(run.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%-16s %7.3f s  peak RSS %6.1f MiB (%5.1f before)  text read %10lld  %s, %lld log lines%s\n",
                qPrintable(name), seconds, PeakRssMiB(), before, static_cast<long long>(read),
                qPrintable(outcome), static_cast<long long>(lines.size()),
                left >= 0
                    ? qPrintable(QStringLiteral(", files in the scratch folder: ") + QString::number(left))
                    : "");
    if (!lines.isEmpty())
        std::printf("    first line: %s\n", qPrintable(lines.first().left(160)));
    return 0;
}

int Reply(const QString &url)
{
    qputenv("QUORVEL_UPLOAD_URL", url.toUtf8());
    const QString file = QDir::tempPath() + QStringLiteral("/bench-bombs-reply.18o");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(Header(true)) < 0)
        return 1;
    f.close();
    UploadForm form;
    form.fileName = file;
    form.eMail = QStringLiteral("bench@example.com");
    form.antenna = QStringLiteral("TRM59800.80     SCIT");
    form.height = QStringLiteral("1.5000");
    QStringList lines;
    Reporter reporter;
    reporter.log = [&lines](const QString &s) { lines << s; };
    UploadHooks hooks;
    hooks.idle = [] { QCoreApplication::processEvents(); };
    const double before = PeakRssMiB();
    QElapsedTimer t;
    t.start();
    const UploadResult r = SubmitUpload(form, {}, reporter, hooks);
    const double seconds = t.nsecsElapsed() / 1e9;
    QString cut;
    for (const QString &line : std::as_const(lines))
        if (line.startsWith(QLatin1String("!!! The server's reply was cut off")))
            cut = line;
    std::printf("reply %7.3f s  peak RSS %6.1f MiB (%5.1f before)  reply bytes %lld  %s\n    %s\n", seconds,
                PeakRssMiB(), before, static_cast<long long>(r.replyBytes),
                Answered(r) ? "submitted" : "not submitted",
                qPrintable(cut.isEmpty() ? lines.value(lines.size() - 1) : cut));
    QFile::remove(file);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("make"))
        return Make(args.at(2));
    if (args.size() == 4 && args.at(1) == QLatin1String("check"))
        return Check(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("reply"))
        return Reply(args.at(2));
    std::fprintf(stderr, "usage: bench_bombs make DIR | check DIR NAME | reply URL\n");
    return 2;
}
