/*
 * Rebuilds the epoch lines of a compact RINEX body with a state machine fed one line at a time.
 * take() acts on m_state first: clock, observation and record lines are passed over by count, and
 * the text is examined only where an epoch is due. There it either replaces m_epoch or is laid
 * over it by applyDifference(), so the lines must come in file order with none left out. An
 * accepted epoch or event sets m_left and the next state, while fail() ends the decoding for good.
 */
#include "compactrinex.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void ChopTrailingBlanks(QByteArray &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == ' ')
        --n;
    text.truncate(n);
}

// A count as the format's own tools read it: blanks, then digits up to the first other
// character (none gives 0), from `at` on. False for a count no field of three columns can hold.
bool ReadCount(QByteArrayView line, qsizetype at, int &value)
{
    qsizetype i = at;
    while (i < line.size() && line.at(i) == ' ')
        ++i;
    int v = 0;
    for (; i < line.size() && IsDigit(line.at(i)); ++i) {
        // The limit is tested after each digit, so v never passes 9999 and a long run of digits
        // cannot overflow it. On failure `value` is left untouched.
        v = v * 10 + (line.at(i) - '0');
        if (v > 999)
            return false;
    }
    value = v;
    return true;
}

} // namespace

CompactRinexDecoder::CompactRinexDecoder(int crinexMajor) : m_version(crinexMajor == 1 ? 1 : 3) {}

CompactRinexDecoder::Line CompactRinexDecoder::fail(const QString &why, QByteArrayView text)
{
    m_state = State::Broken;
    m_damage = why;
    m_damaged = text.toByteArray();
    return Line::Damaged;
}

// With "ABCD" as the old text, the difference " X&" gives "AX D": columns past the end of a short
// difference stay as they were.
void CompactRinexDecoder::applyDifference(QByteArrayView diff)
{
    const qsizetype common = std::min(m_epoch.size(), diff.size());
    // This pointer holds only until m_epoch grows, so the overwriting must be finished before the
    // appends, which may move the buffer.
    char *old = m_epoch.data();
    for (qsizetype i = 0; i < common; ++i) {
        const char c = diff.at(i);
        if (c == '&')
            old[i] = ' ';
        else if (c != ' ')
            old[i] = c;
    }
    for (qsizetype i = common; i < diff.size(); ++i)
        m_epoch.append(diff.at(i) == '&' ? ' ' : diff.at(i));
}

CompactRinexDecoder::Line CompactRinexDecoder::take(QByteArrayView line)
{
    switch (m_state) {
    case State::Broken:
        return Line::Damaged;
    case State::Ended:
        return Line::Skip;
    case State::Clock:
        m_state = m_left > 0 ? State::Observations : State::Epoch;
        return Line::Skip;
    case State::Observations:
        if (--m_left <= 0)
            m_state = State::Epoch;
        return Line::Skip;
    case State::Records:
        if (--m_left <= 0)
            m_state = State::Epoch;
        return Line::Record;
    case State::Epoch:
        break;
    }

    // A blank line where an epoch is due holds nothing (it ends some files).
    if (line.isEmpty())
        return Line::Skip;
    if (line.at(0) == '\x1a') { // a DOS end-of-file mark
        m_state = State::Ended;
        return Line::Skip;
    }
    // Only version 3 has escape lines; in version 1 the same "&" marks a fresh epoch and must
    // reach the test below.
    if (m_version == 3 && line.at(0) == '&')
        return Line::Skip;

    const char fresh = m_version == 1 ? '&' : '>';
    const char top = m_version == 1 ? ' ' : '>';
    // Columns of the epoch flag and the satellite count, and where the year-month blank is.
    const qsizetype flagAt = m_version == 1 ? 28 : 31;
    const qsizetype offset = m_version == 1 ? 3 : 6;

    if (line.at(0) == fresh) {
        m_epoch = line.toByteArray();
        m_epoch[0] = top;
        // A line too short to have a flag column counts as an event with no records, so the next
        // epoch must again be a fresh one.
        const char flag = line.size() > flagAt ? line.at(flagAt) : ' ';
        if (flag != '0' && flag != '1') {
            // An event: its special records follow as they are, then an epoch starts afresh.
            int records = 0;
            if (line.size() > flagAt + 1 && !ReadCount(line, flagAt + 1, records))
                return fail(QStringLiteral("an event line without a readable record count"), m_epoch);
            ChopTrailingBlanks(m_epoch);
            m_freshDue = true;
            m_left = records;
            m_state = records > 0 ? State::Records : State::Epoch;
            return Line::Epoch;
        }
        m_freshDue = false;
    } else {
        if (m_freshDue)
            return fail(QStringLiteral("a difference where an epoch must start afresh"), line);
        applyDifference(line);
    }

    // The checks run on the rebuilt text, since a difference alone has no fixed layout. The size
    // test comes before the column reads, and offset + 25 is the flag column in both versions: 3 +
    // 25 = 28 and 6 + 25 = 31.
    const QByteArray &e = m_epoch;
    if (e.at(0) != top || e.size() < 26 + offset || e.at(offset + 23) != ' ' || e.at(offset + 24) != ' '
        || !IsDigit(e.at(offset + 25)))
        return fail(QStringLiteral("no epoch line"), e);
    int satellites = 0;
    if (!ReadCount(e, flagAt + 1, satellites))
        return fail(QStringLiteral("an epoch line without a readable satellite count"), e);
    ChopTrailingBlanks(m_epoch);
    m_left = satellites;
    m_state = State::Clock;
    return Line::Epoch;
}

int CompactRinexVersion(QByteArrayView firstLine)
{
    qsizetype n = firstLine.size();
    while (n > 0 && (firstLine.at(n - 1) == '\r' || firstLine.at(n - 1) == ' '))
        --n;
    const QByteArrayView label("CRINEX VERS   / TYPE");
    // The label is 20 characters long, so a trimmed line needs at least 80; testing that first
    // keeps sliced() within the line.
    if (n < 60 + label.size() || firstLine.sliced(60, label.size()) != label)
        return 0;
    if (firstLine.startsWith("1.0"))
        return 1;
    if (firstLine.startsWith("3.0"))
        return 3;
    return -1;
}
