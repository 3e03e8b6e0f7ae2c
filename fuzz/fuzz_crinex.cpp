// Hatanaka compact RINEX bodies: the input's first byte picks the version ('1' for CRINEX 1.0,
// anything else 3.0), the rest is the body after "END OF HEADER". It goes line by line through
// CompactRinexDecoder, then, behind a fixed compact header, through ReadRinexHeader from memory
// (the header is ours so that the time goes into the body, not into finding one).
//
// Besides crashes, the target checks:
// - after Damaged, every further line is Damaged;
// - an Epoch answer's line has no trailing blanks and starts with ' ' (version 1) or '>' (3);
// - CompactRinexVersion gives -1, 0, 1 or 3;
// - ReadRinexHeader: a refused file has a refusal line and result false; otherwise the result
//   is true exactly when start, end and an antenna type were found.
#include "fuzzsupport.h"
#include "headerchecks.h"

#include "compactrinex.h"
#include "observationstream.h"
#include "rinexheader.h"

namespace {

// A header line: the text padded to column 60, then the label.
QByteArray HeaderLine(const char *text, const char *label)
{
    return QByteArray(text).leftJustified(60, ' ') + label + '\n';
}

const QByteArray &CompactHeader(int version)
{
    static const QByteArray one = HeaderLine("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE")
                                  + HeaderLine("fuzz_crinex", "CRINEX PROG / DATE")
                                  + HeaderLine("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE")
                                  + HeaderLine("1441035418          TRM59800.80     SCIT", "ANT # / TYPE")
                                  + HeaderLine("", "END OF HEADER");
    static const QByteArray three = HeaderLine("3.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE")
                                    + HeaderLine("fuzz_crinex", "CRINEX PROG / DATE")
                                    + HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE")
                                    + HeaderLine("725331              LEIAR25.R3      LEIT", "ANT # / TYPE")
                                    + HeaderLine("", "END OF HEADER");
    return version == 1 ? one : three;
}

void DecodeLines(int version, const QByteArray &body)
{
    CompactRinexDecoder decoder(version);
    const char top = version == 1 ? ' ' : '>';
    bool damaged = false;
    qsizetype from = 0;
    while (from < body.size()) {
        qsizetype nl = body.indexOf('\n', from);
        if (nl < 0)
            nl = body.size();
        QByteArrayView line(body.constData() + from, nl - from);
        // As the reader hands them over: without the CR of a CR LF.
        if (line.endsWith('\r'))
            line.chop(1);
        if (from == 0) {
            const int v = CompactRinexVersion(line);
            FUZZ_CHECK(v == -1 || v == 0 || v == 1 || v == 3, "CompactRinexVersion out of range");
        }
        from = nl + 1;

        const CompactRinexDecoder::Line kind = decoder.take(line);
        FUZZ_CHECK(!damaged || kind == CompactRinexDecoder::Line::Damaged, "a line read after Damaged");
        if (kind == CompactRinexDecoder::Line::Damaged) {
            damaged = true;
            FUZZ_CHECK(!decoder.damage().isEmpty(), "Damaged without a reason");
        } else if (kind == CompactRinexDecoder::Line::Epoch) {
            const QByteArrayView epoch = decoder.epochLine();
            FUZZ_CHECK(!epoch.endsWith(' '), "an epoch line with trailing blanks");
            // An event line of blanks rebuilds to nothing at all; anything else starts as the
            // version's epoch lines do.
            FUZZ_CHECK(epoch.isEmpty() || epoch.startsWith(top), "an epoch line that does not start as its version's");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int version = data[0] == '1' ? 1 : 3;
    const QByteArray body = fuzz::Bytes(data + 1, size - 1);
    DecodeLines(version, body);

    const QByteArray text = CompactHeader(version) + body;
    const QString name = QStringLiteral("site0010.18d");
    ObservationStream stream{QByteArrayView(text)};
    const RinexHeaderInfo info = ReadRinexHeader(stream, name, fuzz::QuietReporter(true));
    FUZZ_CHECK(info.compactVersion == version, "the compact header was not recognized");
    FUZZ_CHECK(info.packaging.isEmpty(), "plain text taken for packed data");
    fuzz::CheckHeaderResult(info);
    HeaderWarnings(info, name);
    return 0;
}
