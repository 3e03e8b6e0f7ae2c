#pragma once
// Helpers shared by the accumulator suites: fixture paths, whole files as bytes, record fields by
// name, a field-by-field record comparison and a recorded run over report files.
#include "solutionrecord.h"
#include "processfile.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace acctest {

// Our own whole reports, one per layout (tests/data/accumulator/reports).
inline QString Report(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/accumulator/reports/") + name;
}

inline QByteArray Bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return f.readAll();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A writable copy of `source` named `name` in `dir`, dated on an even second (cache files take
// the report's date, and some file systems keep only even seconds).
inline QString CopyDated(const QTemporaryDir &dir, const QString &source, const QString &name)
{
    const QString target = dir.filePath(name);
    WriteBytes(target, Bytes(source));
    QFile f(target);
    if (!f.open(QIODevice::ReadWrite)
        || !f.setFileTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0)), QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(target));
    return target;
}

// The member of `v` whose key is `name`; fails the test and gives nullptr for an unknown key.
inline const QString *Field(const SolutionRecord &v, const QString &name)
{
    for (const SolutionField &f : SolutionFields())
        if (QString(f.Name) == name)
            return &(v.*f.Member);
    return nullptr;
}

// Compares every field, naming the first that differs.
inline void CompareRecords(const SolutionRecord &actual, const SolutionRecord &expected)
{
    for (const SolutionField &f : SolutionFields())
        QVERIFY2(actual.*f.Member == expected.*f.Member,
                 qPrintable(QString(f.Name) + QStringLiteral(": got \"") + actual.*f.Member
                            + QStringLiteral("\" expected \"") + expected.*f.Member + QLatin1Char('"')));
}

// One run of ProcessFile over any number of reports, recording what it logs and traces.
struct Run {
    AccumulatorState state;
    ProcessOptions opt;
    QStringList log;
    QStringList debug;
    QStringList dbgInit;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { log << s; };
        r.debug = [this](const QString &s) { debug << s; };
        return r;
    }
    void Process(const QString &fn)
    {
        opt.DbgInit = [this](const QString &s, bool) { dbgInit << s; };
        ProcessFile(fn, state, opt, reporter());
    }
};

} // namespace acctest
