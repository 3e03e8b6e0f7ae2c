// Packed observation files (gzip, compress, bzip2, xz, or plain): ObservationStream over the bytes
// in memory, read to the end in chunks whose sizes come from the input's last bytes, then
// ReadRinexHeader on a fresh stream of the same bytes.
//
// Besides crashes, the target checks:
// - read() never gives more than asked (each chunk is read into the end of the buffer, so a
//   write past it is caught by AddressSanitizer too);
// - after -1, errorString() says why;
// - packaging() is what PackagingOf tells from the first six bytes; plain data passes through
//   unchanged, packed data never does (it is unpacked or refused);
// - ReadRinexHeader: a refused file has a refusal line and result false; otherwise the result
//   is true exactly when start, end and an antenna type were found.
#include "fuzzsupport.h"
#include "headerchecks.h"

#include "observationstream.h"
#include "rinexheader.h"

#include <cstring>
#include <vector>

namespace {

// A few dozen bytes can unpack to gigabytes: reading stops here, and such data is not read a
// second time by the header reader, which has no limit of its own.
constexpr qint64 kMaxUnpacked = qint64(64) << 20;
constexpr int kMaxReads = 1 << 18;
constexpr qint64 kMaxChunk = qint64(512) << 10; // the largest ChunkSize

// Chunk size number `i`, from 1 byte to 512 KiB: the input's bytes read backwards, over again.
qint64 ChunkSize(const QByteArray &bytes, int i)
{
    if (bytes.isEmpty())
        return 4096;
    const quint8 b = quint8(bytes.at(bytes.size() - 1 - i % bytes.size()));
    return qint64(1 + (b & 15)) << (b >> 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString expected = PackagingOf(QByteArrayView(bytes).first(std::min<qsizetype>(6, bytes.size())));
    static std::vector<char> buffer(kMaxChunk);

    bool finished = false;
    {
        ObservationStream stream{QByteArrayView(bytes)};
        qint64 total = 0;
        bool asItStands = true; // the text so far is the input's first bytes
        for (int i = 0; i < kMaxReads && total < kMaxUnpacked; ++i) {
            const qint64 n = ChunkSize(bytes, i);
            char *const into = buffer.data() + buffer.size() - n;
            const qint64 got = stream.read(into, n);
            FUZZ_CHECK(got >= -1 && got <= n, "read gave more than asked");
            if (got < 0) {
                FUZZ_CHECK(!stream.errorString().isEmpty(), "a read error without a reason");
                finished = true;
                break;
            }
            asItStands = asItStands && got <= bytes.size() - total
                         && std::memcmp(into, bytes.constData() + total, size_t(got)) == 0;
            FUZZ_CHECK(asItStands || !expected.isEmpty(), "plain data changed on its way through");
            total += got;
            if (got == 0) {
                const bool whole = asItStands && total == bytes.size();
                FUZZ_CHECK(whole || !expected.isEmpty(), "plain data ended early");
                FUZZ_CHECK(!whole || expected.isEmpty(), "packed data handed on as it stands");
                finished = true;
                break;
            }
        }
        FUZZ_CHECK(stream.packaging() == expected, "packaging differs from PackagingOf");
    }
    if (!finished)
        return 0;

    ObservationStream stream{QByteArrayView(bytes)};
    const RinexHeaderInfo info = ReadRinexHeader(stream, QStringLiteral("site0010.18o.gz"), fuzz::QuietReporter(true));
    FUZZ_CHECK(info.packaging == expected, "the header reader tells another packaging");
    fuzz::CheckHeaderResult(info);
    return 0;
}
