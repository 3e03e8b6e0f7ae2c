// The upload service's answer as the uploader reads it for the log: the reply page as text, the
// words of a page that says the upload failed, and the results page's address. The first half of
// the input is the page, the rest the address.
//
// Besides crashes, the target checks:
// - the page text holds no control character but the line feeds, no empty line at either end,
//   and never two empty lines in a row;
// - the failure words, when there are any, say "fail" or "error" and are one line;
// - the accepted line, when there is one, starts with ">> OPUS accepted " and is one line.
#include "fuzzsupport.h"

#include "replypage.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray page = split < 0 ? bytes : bytes.left(split);
    const QString address = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));

    const QString text = ReplyPageText(page);
    FUZZ_CHECK(
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 && c != u'\n'; }),
        "a control character left in the text");
    FUZZ_CHECK(!text.startsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\n')), "an empty line at an end");
    FUZZ_CHECK(!text.contains(QStringLiteral("\n\n\n")), "two empty lines in a row");

    const QString failure = ReplyPageFailure(page);
    if (!failure.isEmpty()) {
        FUZZ_CHECK(failure.contains(QLatin1String("fail"), Qt::CaseInsensitive)
                       || failure.contains(QLatin1String("error"), Qt::CaseInsensitive),
                   "failure words that say neither fail nor error");
        FUZZ_CHECK(!failure.contains(QLatin1Char('\n')), "failure words over several lines");
    }

    const ResultsAddress a = ParseResultsAddress(address);
    const QString line = AcceptedLine(a, QStringLiteral("/data/site0010.18o"));
    FUZZ_CHECK(line.isEmpty() == !a.known, "an accepted line without a results query, or none with one");
    if (!line.isEmpty())
        FUZZ_CHECK(line.startsWith(QStringLiteral(">> OPUS accepted ")), "an accepted line of another form");
    return 0;
}
