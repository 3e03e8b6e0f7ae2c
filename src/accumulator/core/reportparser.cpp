#include "reportparser.h"

#include "dms.h"
#include "numberutil.h"
#include "textutil.h"

#include <QMap>
#include <array>

namespace {

constexpr int kTokenCount = 21;
constexpr int kStatusEvery = 23;
constexpr int kMaxStations = 21;

// Tokens 1 to 21 of a line; token n is at index n - 1, empty where the line has fewer. The
// tokens view the line, or `store` for a quoted token, which comes back re-quoted.
struct Tokens {
    std::array<QStringView, kTokenCount> v;
    std::array<QString, kTokenCount> store;
};

const QString &Blank()
{
    static const QString s = QStringLiteral(" ");
    return s;
}

bool IsTrimChar(QChar c)
{
    return c.unicode() <= 32;
}

// Blanks and control characters (code <= 32) trimmed from both ends, without copying.
QStringView TrimView(QStringView s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && IsTrimChar(s[a]))
        ++a;
    while (b > a && IsTrimChar(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

QString Trim(const QString &s)
{
    const QStringView v = TrimView(s);
    return v.size() == s.size() ? s : v.toString();
}

QChar Up(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

bool IsM(QChar c)
{
    return c == QLatin1Char('m') || c == QLatin1Char('M');
}

// First position, from `from` on, of the three characters `before`, "m" or "M", `after`.
qsizetype IndexOfM(QStringView s, QChar before, QChar after, qsizetype from = 0)
{
    for (qsizetype i = from + 1; i + 1 < s.size(); ++i) {
        if (IsM(s[i]) && s[i - 1] == before && s[i + 1] == after)
            return i - 1;
    }
    return -1;
}

// Replaces every "(m)" or " m " (`before`, m, `after`, ignoring case) with `replacement`. Each
// replacement searches again for the first occurrence, so patterns formed by what a replacement
// leaves behind go as well ("a m m b" becomes "a b"). Text before the last replacement held no
// occurrence, so the search resumes just far enough back to see one that overlaps it.
void ReplaceEveryM(QString &s, QChar before, QChar after, const QString &replacement)
{
    for (qsizetype i = IndexOfM(s, before, after); i >= 0; i = IndexOfM(s, before, after, qMax<qsizetype>(0, i - 2)))
        s.replace(i, 3, replacement);
}

bool EndsWithBlankM(QStringView s)
{
    return s.size() >= 2 && IsM(s.back()) && s[s.size() - 2] == QLatin1Char(' ');
}

// True when the line holds "(m)" or " m " (ignoring case) or ends in a blank and "m".
bool NeedsNormalise(QStringView s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!IsM(s[i]) || i == 0)
            continue;
        const QChar before = s[i - 1];
        if (i + 1 == n) {
            if (before == QLatin1Char(' '))
                return true;
        } else {
            const QChar after = s[i + 1];
            if ((before == QLatin1Char('(') && after == QLatin1Char(')'))
                || (before == QLatin1Char(' ') && after == QLatin1Char(' ')))
                return true;
        }
    }
    return false;
}

// Units after report values, written "(m)", " m " or a trailing " m", are dropped so that every
// value is a token of its own. `trimmed` is the line already trimmed.
QString Normalise(QStringView trimmed)
{
    QString line = trimmed.toString();
    ReplaceEveryM(line, QLatin1Char('('), QLatin1Char(')'), QString());
    ReplaceEveryM(line, QLatin1Char(' '), QLatin1Char(' '), Blank());
    if (EndsWithBlankM(line))
        line.chop(1);
    return line;
}

// Cuts up to `count` tokens: blank-separated words, runs of blanks between them, a token
// beginning with a quote taken whole up to its closing quote. The views stay valid as long as
// `line` does.
void SplitTokens(QStringView line, Tokens &tokens, int count)
{
    for (QStringView &t : tokens.v)
        t = QStringView();
    QStringView rest = line;
    for (int i = 0; i < count && !rest.isEmpty(); ++i) {
        QStringView token;
        const QChar first = rest.front();
        if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
            // NextToken only ever cuts from the front, so what it leaves is a tail of `rest`.
            QString tail = rest.toString();
            NextToken(tail, Blank(), tokens.store[i]);
            token = tokens.store[i];
            rest = rest.mid(rest.size() - tail.size());
        } else {
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            if (blank < 0) {
                token = rest;
                rest = QStringView();
            } else {
                token = rest.left(blank);
                rest = rest.mid(blank + 1);
            }
        }
        tokens.v[i] = TrimView(token);
        rest = TrimView(rest);
    }
}

QStringView TokV(const Tokens &t, int n)
{
    return t.v[n - 1];
}

QString Tok(const Tokens &t, int n)
{
    return t.v[n - 1].toString();
}

// Columns a to b (1-based, inclusive) of the line, trimmed; b < 0 means to the end.
QString ColumnText(const QString &line, int a, int b)
{
    if (a > line.size())
        return QString();
    const qsizetype len = b < 0 ? line.size() - (a - 1) : b - a + 1;
    return TrimView(QStringView(line).mid(a - 1, qMin(len, line.size() - (a - 1)))).toString();
}

qsizetype LeadingBlanks(const QString &line)
{
    qsizetype n = 0;
    while (n < line.size() && IsTrimChar(line[n]))
        ++n;
    return n == line.size() ? 0 : n;
}

// Keeps digits, ".", "E", "e", "-" and "+": KeepOnlyChars(text, "0123456789.E-+") without its
// per-character searches, since it runs on every value of a report.
QString NumberCharsOnly(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u'.' || u == u'E' || u == u'e' || u == u'-' || u == u'+')
            kept.append(c);
    }
    return kept;
}

bool SameNoCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Up(a[i]) != Up(b[i]))
            return false;
    return true;
}

// Position (1-based) of the n-th of tokens 1 to 20 equal to `word` ignoring ASCII case; 0 if none.
int FindNthToken(int n, QStringView word, const Tokens &tokens)
{
    int found = 0;
    for (int i = 1; i <= kTokenCount - 1; ++i) {
        if (SameNoCase(TokV(tokens, i), word) && ++found == n)
            return i;
    }
    return 0;
}

QString JoinTokens(const Tokens &t, int first)
{
    return Tok(t, first) + Blank() + Tok(t, first + 1) + Blank() + Tok(t, first + 2);
}

// The value after `label` in the line, trimmed; `fallback` columns when the label is absent.
QString TimeAfterLabel(const QString &line, QLatin1StringView label)
{
    const qsizetype i = line.indexOf(label);
    if (i >= 0)
        return TrimView(QStringView(line).mid(i + label.size())).toString();
    return ColumnText(line, 57, 79);
}

// The line holds "BASE STATIONS USED" (exact case). Scanning for its "B" first is much cheaper
// than a substring search on every line of a report.
bool OpensStationTable(QStringView line)
{
    static constexpr QStringView title = u"BASE STATIONS USED";
    for (qsizetype i = line.indexOf(QLatin1Char('B')); i >= 0 && line.size() - i >= title.size();
         i = line.indexOf(QLatin1Char('B'), i + 1)) {
        if (line.mid(i, title.size()) == title)
            return true;
    }
    return false;
}

// Labels whose first token alone, or first two tokens, may classify a line. Lines whose first
// token is none of these, and which do not open the station table, carry nothing we read.
bool MayClassify(QStringView first)
{
    static const QStringList words = {
        QStringLiteral("SOFTWARE:"), QStringLiteral("RINEX"),    QStringLiteral("EPHEMERIS:"),
        QStringLiteral("NAV"),       QStringLiteral("ANT"),      QStringLiteral("ARP"),
        QStringLiteral("REF"),       QStringLiteral("LAT:"),     QStringLiteral("W"),
        QStringLiteral("EL"),        QStringLiteral("ORTHO"),    QStringLiteral("X:"),
        QStringLiteral("Y:"),        QStringLiteral("Z:"),       QStringLiteral("Northing"),
        QStringLiteral("Easting"),
    };
    for (const QString &w : words)
        if (first == w)
            return true;
    return false;
}

// An ORTHO HGT line whose text after the label begins "[No NGS Geoid Model Available" (case and
// the blanks between words aside): OPUS writes it for marks outside every geoid model's area,
// where the height and its RMS would stand.
bool SaysNoGeoidModel(const QString &line)
{
    static const QString label = QStringLiteral("HGT:");
    static const QString note = QStringLiteral("[No NGS Geoid Model Available");
    const qsizetype at = line.indexOf(label);
    if (at < 0)
        return false;
    const QString rest = line.mid(at + label.size()).simplified();
    return rest.startsWith(note, Qt::CaseInsensitive);
}

class Parser {
public:
    Parser(const QStringList &lines, const QString &FN, const Reporter &r) : m_lines(lines), m_fn(FN), m_r(r) {}

    ParseResult Run()
    {
        while (m_next < m_lines.size()) {
            QString raw = m_lines.at(m_next++);
            ++m_lineCount;
            // Only a quote at the very start of the text is dropped: every later line follows
            // a line break.
            if (m_next == 1 && !raw.isEmpty() && (raw.front() == QLatin1Char('"') || raw.front() == QLatin1Char('\'')))
                raw.remove(0, 1);
            const QStringView trimmed = TrimView(raw);
            const bool normalise = NeedsNormalise(trimmed);
            // Most lines of a report carry nothing we read: without a trace to write they are
            // dismissed on their first word.
            if (!normalise && !m_r.debug && !Relevant(trimmed)) {
                Status();
                continue;
            }
            const QString line = normalise ? Normalise(trimmed)
                                           : (trimmed.size() == raw.size() ? raw : trimmed.toString());
            ReportDebug(m_r, line);
            Status();
            if (!Relevant(line))
                continue;
            SplitTokens(line, m_t, kTokenCount);
            try {
                Classify(line);
            } catch (const std::exception &) {
                ReportLog(m_r, QStringLiteral("Error processing file ") + m_fn + QStringLiteral(" at line:\r\n  '")
                                   + line + QStringLiteral("'"));
            }
        }
        return std::move(m_result);
    }

private:
    // Cheap test that lets most lines of a report skip tokenising: only the first token (and
    // the station table's heading words) decide whether a line is classified at all.
    void Status()
    {
        if (m_lineCount % kStatusEvery == 0)
            ReportStatus(m_r, QStringLiteral("Compile @ ") + IntToGrouped(m_lineCount) + QStringLiteral(" of ") + m_fn);
    }

    static bool Relevant(QStringView line)
    {
        if (line.isEmpty())
            return false;
        const QChar c = line.front();
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return true;  // quoted first token: let the full tokeniser decide
        if (OpensStationTable(line))
            return true;
        qsizetype end = line.indexOf(QLatin1Char(' '));
        if (end < 0)
            end = line.size();
        return MayClassify(TrimView(line.left(end)));
    }

    void Require(const QString &value, const char *label)
    {
        if (TrimView(value).isEmpty())
            AppendWithSemicolon(m_result.Missing, QString::fromLatin1(label));
    }

    bool Is(int n, QLatin1StringView word) const { return TokV(m_t, n) == word; }

    // The line following the current one, consumed; empty past the end of the text.
    QString CutLine()
    {
        ++m_lineCount;
        if (m_next < m_lines.size())
            return m_lines.at(m_next++);
        return QString();
    }

    void Classify(const QString &line)
    {
        SolutionRecord &R = m_result.Values;
        const Tokens &t = m_t;
        if (OpensStationTable(line)) {
            StationBlock();
        } else if (Is(1, QLatin1StringView("SOFTWARE:"))) {
            R.Software = ColumnText(line, 11, 49);
            R.StartTime = TimeAfterLabel(line, QLatin1StringView("START:"));
            Require(R.Software, "Software Version");
            Require(R.StartTime, "StartTime");
        } else if (Is(1, QLatin1StringView("RINEX")) && Is(2, QLatin1StringView("FILE:"))) {
            R.InFile = Tok(t, 3);
            Require(R.InFile, "RINEX Filename");
        } else if (Is(1, QLatin1StringView("EPHEMERIS:"))) {
            QString rest = line;
            QString token;
            NextToken(rest, QStringLiteral("["), token);
            NextToken(rest, QStringLiteral("]"), token);
            R.Ephemeris = token;
            R.EndTime = TimeAfterLabel(line, QLatin1StringView("STOP:"));
            Require(R.Ephemeris, "Ephemeris Type");
            Require(R.EndTime, "EndTime");
        } else if (Is(1, QLatin1StringView("NAV")) && Is(2, QLatin1StringView("FILE:"))) {
            R.ObsUsed = Tok(t, 10);
            Require(R.ObsUsed, "Observations Used");
        } else if (Is(1, QLatin1StringView("ANT")) && Is(2, QLatin1StringView("NAME:"))) {
            R.AntName = ColumnText(line, 11, 35);
            Require(R.AntName, "Antenna Name");
            const int p = FindNthToken(1, u"AMB:", t);
            if (p > 0) {
                R.FixedAMB = p + 5 <= kTokenCount ? Tok(t, p + 5) : QString();
                Require(R.FixedAMB, "# Fixed Amb");
            }
        } else if (Is(1, QLatin1StringView("ARP")) && Is(2, QLatin1StringView("HEIGHT:"))) {
            R.ARP = Tok(t, 3);
            R.ORMS = NumberCharsOnly(Tok(t, 6));
            Require(R.ARP, "ARP Height");
            Require(R.ORMS, "Overall RMS");
        } else if (Is(1, QLatin1StringView("REF")) && Is(2, QLatin1StringView("FRAME:"))) {
            R.RefFrame1 = ColumnText(line, 12, 45);
            // The second frame runs to the end of the line: its closing parenthesis stands in
            // column 80 of current reports.
            R.RefFrame2 = ColumnText(line, 55, -1);
            Require(R.RefFrame1, "Ref Frame Left");
        } else if (Is(1, QLatin1StringView("LAT:"))) {
            R.Lat1 = DmsTextToDegreesText(JoinTokens(t, 2));
            R.Lat1RMS = NumberCharsOnly(Tok(t, 5));
            R.Lat2 = DmsTextToDegreesText(JoinTokens(t, 6));
            R.Lat2RMS = NumberCharsOnly(Tok(t, 9));
            Require(R.Lat1, "LAT left");
            Require(R.Lat1RMS, "LAT RMS left");
            if (!TrimView(R.RefFrame2).isEmpty()) {
                Require(R.Lat2, "LAT right");
                Require(R.Lat2RMS, "LAT RMS right");
            }
        } else if (Is(1, QLatin1StringView("W")) && Is(2, QLatin1StringView("LON:"))) {
            R.Lon1 = DmsTextToDegreesText(JoinTokens(t, 3));
            R.Lon1RMS = NumberCharsOnly(Tok(t, 6));
            R.Lon2 = DmsTextToDegreesText(JoinTokens(t, 7));
            R.Lon2RMS = NumberCharsOnly(Tok(t, 10));
            Require(R.Lon1, "LON left");
            Require(R.Lon1RMS, "LON RMS left");
            if (!TrimView(R.RefFrame2).isEmpty()) {
                Require(R.Lon2, "LON right");
                Require(R.Lon2RMS, "LON RMS right");
            }
        } else if (Is(1, QLatin1StringView("EL")) && Is(2, QLatin1StringView("HGT:"))) {
            R.EHeight1 = NumberCharsOnly(Tok(t, 3));
            R.EHeight1RMS = NumberCharsOnly(Tok(t, 4));
            R.EHeight2 = NumberCharsOnly(Tok(t, 5));
            R.EHeight2RMS = NumberCharsOnly(Tok(t, 6));
            Require(R.EHeight1, "EL HGT left");
            Require(R.EHeight1RMS, "EL HGT RMS left");
            if (!TrimView(R.RefFrame2).isEmpty()) {
                Require(R.EHeight2, "EL HGT right");
                Require(R.EHeight2RMS, "EL HGT RMS right");
            }
        } else if (Is(1, QLatin1StringView("ORTHO")) && Is(2, QLatin1StringView("HGT:"))) {
            m_result.NoGeoidModel = SaysNoGeoidModel(line);
            if (m_result.NoGeoidModel) {
                // Like any later line of a label, it replaces what an earlier one gave.
                R.OrthoH.clear();
                R.OrthoRMS.clear();
            } else {
                R.OrthoH = NumberCharsOnly(Tok(t, 3));
                R.OrthoRMS = NumberCharsOnly(Tok(t, 4));
                Require(R.OrthoH, "Ortho HGT");
                Require(R.OrthoRMS, "Ortho RMS");
            }
        }

        Ecef(QLatin1StringView("X:"), R.X_n3, R.dX_n3, R.X_ig, R.dX_ig, "X");
        Ecef(QLatin1StringView("Y:"), R.Y_n3, R.dY_n3, R.Y_ig, R.dY_ig, "Y");
        Ecef(QLatin1StringView("Z:"), R.Z_n3, R.dZ_n3, R.Z_ig, R.dZ_ig, "Z");

        if (Is(1, QLatin1StringView("Northing")) && Is(2, QLatin1StringView("(Y)"))
            && Is(3, QLatin1StringView("[meters]"))) {
            R.UTMY = Tok(t, 4);
            R.SPCY = Tok(t, 5);
        }
        if (Is(1, QLatin1StringView("Easting")) && Is(2, QLatin1StringView("(X)"))
            && Is(3, QLatin1StringView("[meters]"))) {
            R.UTMX = Tok(t, 4);
            R.SPCX = Tok(t, 5);
        }
    }

    void Ecef(QLatin1StringView label, QString &v1, QString &d1, QString &v2, QString &d2, const char *axis)
    {
        const Tokens &t = m_t;
        if (!Is(1, label))
            return;
        const QString a = QString::fromLatin1(axis);
        if (!TokV(t, 5).isEmpty()) {
            v1 = NumberCharsOnly(Tok(t, 2));
            d1 = NumberCharsOnly(Tok(t, 3));
            v2 = NumberCharsOnly(Tok(t, 4));
            d2 = NumberCharsOnly(Tok(t, 5));
            RequireLabel(v1, QStringLiteral("ECEF NAD83 ") + a);
            RequireLabel(d1, QStringLiteral("ECEF NAD83 d") + a);
            RequireLabel(v2, QStringLiteral("ECEF IGS08 ") + a);
            RequireLabel(d2, QStringLiteral("ECEF IGS08 d") + a);
        } else if (!TokV(t, 3).isEmpty()) {
            // One frame: laid out like either column of the two-frame line, a value and its RMS;
            // it is the frame the right-hand fields hold.
            v2 = NumberCharsOnly(Tok(t, 2));
            d2 = NumberCharsOnly(Tok(t, 3));
            RequireLabel(v2, QStringLiteral("ECEF IGS08 ") + a);
            RequireLabel(d2, QStringLiteral("ECEF IGS08 d") + a);
        }
    }

    void RequireLabel(const QString &value, const QString &label)
    {
        if (TrimView(value).isEmpty())
            AppendWithSemicolon(m_result.Missing, label);
    }

    // The table under "BASE STATIONS USED": a heading line, then one row per station
    // (PID, site identifier, designation, ...) up to the first empty line, at most 21 rows.
    void StationBlock()
    {
        // Sorted ignoring ASCII case, each site once (the first spelling met is kept).
        QMap<QString, QString> sites;
        // IGS stations have no PID: their row starts right of the PID column, with the site.
        // The heading's "PID" marks where that column starts (column 1 in reports as mailed;
        // text copied out of a PDF is indented as a whole).
        const qsizetype pidColumn = LeadingBlanks(CutLine());
        int stations = 0;
        for (;;) {
            const QString raw = CutLine();
            QString rest = Trim(raw);
            if (rest.isEmpty())
                break;
            QString token;
            if (LeadingBlanks(raw) <= pidColumn)
                NextToken(rest, Blank(), token);
            if (!rest.isEmpty()) {
                NextToken(rest, Blank(), token);
                const QString key = AsciiUpper(token);
                if (!sites.contains(key))
                    sites.insert(key, token);
                if (++stations >= kMaxStations)
                    break;
            }
        }
        QString list;
        for (const QString &site : std::as_const(sites))
            AppendWithComma(list, site);
        m_result.Values.SiteList = list;
    }

    const QStringList &m_lines;
    const QString &m_fn;
    const Reporter &m_r;
    qsizetype m_next = 0;
    int m_lineCount = 0;
    Tokens m_t;
    ParseResult m_result;
};

} // namespace

namespace {

// The digits text[at .. at+count) as a number; -1 when one of them is no digit.
int Digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "YYYY/MM/DD  hh:mm:ss" exactly, as reports write their times (blanks between date and time):
// read without taking the text apart. False for any other form.
bool CanonicalReportTime(QStringView v, TDateTime &result)
{
    if (v.size() < 19 || v[4] != u'/' || v[7] != u'/' || v[10] != u' ')
        return false;
    qsizetype t = 10;
    while (t < v.size() && v[t] == u' ')
        ++t;
    if (v.size() - t != 8 || v[t + 2] != u':' || v[t + 5] != u':')
        return false;
    const int year = Digits(v, 0, 4), month = Digits(v, 5, 2), day = Digits(v, 8, 2);
    const int hour = Digits(v, t, 2), minute = Digits(v, t + 3, 2), second = Digits(v, t + 6, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, 0, result))
        result = 0;
    return true;
}

} // namespace

TDateTime DecodeReportTime(const QString &text)
{
    TDateTime canonical = 0;
    if (CanonicalReportTime(TrimView(text), canonical))
        return canonical;
    QString rest = Trim(text);
    if (rest.size() < 19)
        return 0;
    QString token;
    bool ok = false;
    const int year = NextToken(rest, QStringLiteral("/"), token).toInt(&ok);
    if (!ok)
        return 0;
    const int month = ToIntOrZero(NextToken(rest, QStringLiteral("/"), token));
    const int day = ToIntOrZero(Trim(NextToken(rest, Blank(), token)));
    rest = Trim(rest);
    const int hour = ToIntOrZero(Trim(NextToken(rest, QStringLiteral(":"), token)));
    const int minute = ToIntOrZero(NextToken(rest, QStringLiteral(":"), token));
    const int second = ToIntOrZero(rest);
    TDateTime result = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, 0, result))
        return 0;
    return result;
}

ParseResult ParseReport(const QStringList &lines, const QString &FN, const Reporter &r)
{
    return Parser(lines, FN, r).Run();
}

ParseResult ParseReportText(const QString &text, const QString &FN, const Reporter &r)
{
    // Lines end at each CR; the LF after it is trimmed away with the next line.
    QStringList lines = text.split(QLatin1Char('\r'));
    if (text.isEmpty() || text.endsWith(QLatin1Char('\r')))
        lines.removeLast();
    // The LF of a CR LF pair opens the next piece; a station row must be seen without it to
    // tell a blank PID column.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1Char('\n')))
            lines[i].remove(0, 1);
    return ParseReport(lines, FN, r);
}

QString DeltaTimeText(const SolutionRecord &v)
{
    const TDateTime startT = DecodeReportTime(v.StartTime);
    const TDateTime endT = DecodeReportTime(v.EndTime);
    if (endT >= startT)
        return ElapsedHMS(endT, startT);
    const QString span = ElapsedHMS(startT, endT);
    return span == QLatin1StringView("xx:xx:xx") ? span : QStringLiteral("-") + span;
}

QString DataRow(const SolutionRecord &v, bool includeECEF)
{
    const QChar tab = QLatin1Char('\t');
    const QChar quote = QLatin1Char('"');
    QString row;
    // Room for exactly the row: a run keeps ten thousands of them, and slack beyond a row's
    // size moves it to the allocator's slow path.
    qsizetype size = 72 + 12; // the tabs and quotes, the time span
    for (const SolutionField &f : SolutionFields())
        size += (v.*f.Member).size();
    row.reserve(size);
    // Appended cell by cell: Qt 6.4's += of a concatenation doubles the room once the row is half
    // full, whatever was reserved.
    const auto cells = [&row, tab](std::initializer_list<QStringView> values) {
        for (QStringView value : values) {
            row.append(value);
            row.append(tab);
        }
    };
    const auto quoted = [&row, quote](const QString &value) {
        row.append(quote);
        row.append(value);
        row.append(quote);
    };
    cells({v.StartTime, v.EndTime, DeltaTimeText(v), v.InFile, v.ORMS, v.ObsUsed, v.FixedAMB, v.ARP, v.AntName,
           v.RefFrame1});
    if (includeECEF)
        cells({v.X_n3, v.dX_n3, v.Y_n3, v.dY_n3, v.Z_n3, v.dZ_n3});
    cells({v.Lat1, v.Lat1RMS, v.Lon1, v.Lon1RMS, v.EHeight1, v.EHeight1RMS, v.OrthoH, v.OrthoRMS, v.UTMX, v.UTMY,
           v.SPCX, v.SPCY, v.RefFrame2});
    if (includeECEF)
        cells({v.X_ig, v.dX_ig, v.Y_ig, v.dY_ig, v.Z_ig, v.dZ_ig});
    cells({v.Lat2, v.Lat2RMS, v.Lon2, v.Lon2RMS, v.EHeight2, v.EHeight2RMS, v.Software});
    quoted(v.Filename);
    row.append(tab);
    quoted(v.Ephemeris);
    row.append(tab);
    quoted(v.SiteList);
    return row;
}
