// Tokens and numbers of the common library: NextToken over the whole text with each delimiter set
// the parsers use, and every number reader and writer under one of the number formats users have.
// The first byte picks the format and how the rest is decoded (UTF-8, UTF-16 or Latin-1).
//
// Besides crashes, the target checks:
// - NextToken always cuts something off a non-empty text, so a token loop ends;
// - a number that ParseGroupedFloat accepts is finite, and its fixed-point text reads again;
// - ToFloatDef gives its default exactly when LeadingNumber finds no number it accepts.
#include "fuzzsupport.h"

#include "numberformat.h"
#include "numberutil.h"
#include "textutil.h"

#include <cmath>

namespace {

// Decimal and group separators of real locales, and the report format.
const NumberFormatSettings kFormats[] = {
    {QLatin1Char('.'), QLatin1Char(',')},  {QLatin1Char(','), QLatin1Char('.')},
    {QLatin1Char(','), QLatin1Char(' ')},  {QLatin1Char(','), QChar(0x00A0)},
    {QLatin1Char('.'), QLatin1Char('\'')}, {QLatin1Char(','), QChar(0x202F)},
    {QLatin1Char('.'), QLatin1Char(' ')},  {QChar(0x066B), QChar(0x066C)},
};

const QString kDelimiterSets[] = {
    QString(),           QStringLiteral(" "), QStringLiteral("/"), QStringLiteral(":"),
    QStringLiteral("["), QStringLiteral("]"), QStringLiteral("."), QStringLiteral(",;"),
};

QString Decode(uint8_t how, const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    switch (how % 3) {
    case 0:
        return QString::fromUtf8(p, qsizetype(size));
    case 1:
        return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    default:
        return QString::fromLatin1(p, qsizetype(size));
    }
}

void Tokens(const QString &text)
{
    for (const QString &delims : kDelimiterSets) {
        QString rest = text;
        QString token;
        while (!rest.isEmpty()) {
            const qsizetype before = rest.size();
            const QString returned = NextToken(rest, delims, token);
            FUZZ_CHECK(returned == token, "NextToken returned another token than it set");
            FUZZ_CHECK(rest.size() < before, "NextToken cut nothing off a non-empty text");
        }
        NextToken(rest, delims, token);
        FUZZ_CHECK(token.isEmpty(), "NextToken found a token in an empty text");
    }
}

void Numbers(const QString &text, const NumberFormatSettings &fmt)
{
    SetNumberFormat(fmt);
    const QString lead = LeadingNumber(text);
    bool ok = false;
    const long double value = ParseGroupedFloat(text, &ok);
    FUZZ_CHECK(!ok || std::isfinite(value), "ParseGroupedFloat accepted a value that is not finite");
    FUZZ_CHECK(ok || value == 0, "ParseGroupedFloat failed with a value other than 0");

    bool leadOk = false;
    const long double leadValue = ParseGroupedFloatIn(lead, &leadOk, fmt);
    const long double def = -12345.5L;
    const long double read = ToFloatDef(text, def);
    FUZZ_CHECK(leadOk ? read == leadValue : read == def, "ToFloatDef disagrees with LeadingNumber");
    FUZZ_CHECK(ToFloatDefIn(text, def, fmt) == read, "ToFloatDefIn disagrees with ToFloatDef");

    if (ok) {
        for (int decimals : {0, 3, 12}) {
            const QString fixed = FloatToFixedIn(value, decimals, fmt);
            bool again = false;
            ParseGroupedFloatIn(fixed, &again, fmt);
            // Rounding to 18 digits can carry the largest values past the end of the range.
            FUZZ_CHECK(again || std::fabs(value) > 1e4900L, "a fixed-point text did not read again");
        }
        FloatToGrouped(value, 2);
    }
    ToIntOrZero(text);
    LeadingInteger(text);
    GroupThousands(text);
    GroupThousands(lead);
    TrimControl(text);
    Unquote(text);
    KeepOnlyChars(text, QStringLiteral("0123456789.E-+"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t how = data[0];
    const NumberFormatSettings &fmt = kFormats[(how >> 2) % std::size(kFormats)];
    const QString text = Decode(how, data + 1, size - 1);
    Tokens(text);
    Numbers(text, fmt);
    return 0;
}
