#pragma once
// Epoch lines of a Hatanaka compact RINEX file (CRINEX 1.0 for RINEX 2, 3.0 for RINEX 3 and 4).
//
// After the header, each epoch of such a file is written as
//   - an epoch line: in full when it starts afresh ("&" in place of the leading blank of a
//     RINEX 2 epoch line, or a RINEX 3 epoch line with its ">"), else as the text difference to
//     the epoch line before (a blank keeps the old character, "&" stands for a new blank, any
//     other character replaces the old one, characters past the old end are appended);
//   - one line of receiver clock offset (possibly empty);
//   - one line of observation differences per satellite of the epoch.
// An event (epoch flag 2 to 5) is written in full, followed by as many special records (header
// lines) as its satellite-count field says, and the next epoch starts afresh. CRINEX 3 files may
// hold escape lines starting with "&" where an epoch line is due; they are skipped.
//
// Only the epoch lines are rebuilt: clock and observation lines are counted and skipped.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class CompactRinexDecoder {
public:
    // What a line of the file's body is.
    enum class Line {
        Skip,    // clock, observation or escape line: nothing to read from it
        Epoch,   // an epoch or event line, rebuilt in full: epochLine()
        Record,  // a special record of an event (a header line), as it stands
        Damaged, // the line cannot be an epoch line where one is due: damage() says why
    };

    // `crinexMajor` is 1 (RINEX 2 epochs) or 3 (RINEX 3 and 4 epochs).
    explicit CompactRinexDecoder(int crinexMajor);

    // The next line after "END OF HEADER", without its line end. After Damaged, every further
    // line is Damaged too: the epochs cannot be followed any more.
    Line take(QByteArrayView line);

    // The epoch line rebuilt by the last take() that answered Epoch (trailing blanks removed).
    QByteArrayView epochLine() const { return m_epoch; }
    // Why the last take() answered Damaged, and the line it was about (rebuilt as far as it went).
    const QString &damage() const { return m_damage; }
    QByteArrayView damagedText() const { return m_damaged; }

private:
    Line fail(const QString &why, QByteArrayView text);
    void applyDifference(QByteArrayView diff);

    enum class State { Epoch, Clock, Observations, Records, Ended, Broken };
    State m_state = State::Epoch;
    bool m_freshDue = true; // the next epoch must be written in full
    int m_version;          // 1 or 3
    int m_left = 0;         // observation lines or special records still to come
    QByteArray m_epoch;     // the last epoch line, rebuilt, trailing blanks removed
    QString m_damage;
    QByteArray m_damaged;
};

// The CRINEX major version named on a file's first line ("1.0 ... CRINEX VERS   / TYPE" gives
// 1, "3.0 ..." gives 3); 0 when the line is no such line, -1 when it is one of another version.
int CompactRinexVersion(QByteArrayView firstLine);
