// INI files (settings and cache files) as IniFile reads them from disk, every section and key
// of the file looked up, then one value written, saved and read back.
//
// Besides crashes, the target checks:
// - ReadSectionValues and ReadString agree on every key of every section;
// - the one-pass reader (ForEachIniSectionValue) gives what ReadSectionValues gives;
// - SectionExists and ValueExists answer yes for what the file holds;
// - a written value reads back trimmed, line breaks as blanks, before and after UpdateFile;
// - a saved file reads back as the same lines, and its values as written.
#include "fuzzsupport.h"

#include "inifile.h"

#include <QHash>

namespace {

constexpr int kMaxSections = 16;
constexpr int kMaxKeys = 32;

// The line's section name as the reader takes it ("[name]", the name ends at the first "]").
bool SectionOf(const QString &line, QString &name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString name = fuzz::ScratchFolder() + QStringLiteral("settings.ini");
    fuzz::WriteFile(name, data, size);

    IniFile ini(name);
    const QStringList lines = ini.Lines();
    int sections = 0;
    QString firstSection;
    for (const QString &line : lines) {
        QString section;
        if (!SectionOf(line, section))
            continue;
        if (sections == 0)
            firstSection = section;
        if (++sections > kMaxSections)
            break;
        FUZZ_CHECK(ini.SectionExists(section), "a section of the file does not exist");
        const QHash<QString, QString> values = ini.ReadSectionValues(section);
        QHash<QString, QString> passed;
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
        const bool found = ForEachIniSectionValue(bytes, section, [&passed](QStringView k, QStringView v) {
            const QString folded = k.toString().toCaseFolded();
            if (!passed.contains(folded))
                passed.insert(folded, v.toString());
        });
        FUZZ_CHECK(found, "the one-pass reader misses a section");
        FUZZ_CHECK(passed == values, "the one-pass reader and ReadSectionValues disagree");
        int keys = 0;
        for (auto it = values.cbegin(); it != values.cend() && keys < kMaxKeys; ++it, ++keys) {
            FUZZ_CHECK(ini.ValueExists(section, it.key()), "a key of the section does not exist");
            FUZZ_CHECK(ini.ReadString(section, it.key(), QStringLiteral("\x01")) == it.value(),
                       "ReadString and ReadSectionValues disagree");
            ini.ReadInteger(section, it.key(), -1);
            ini.ReadBool(section, it.key(), false);
        }
    }

    // A value made of the input's first bytes, written into the first section (or a new one).
    const QString section = sections > 0 ? firstSection : QStringLiteral("Fuzz");
    const QString key = QStringLiteral("FuzzKey");
    QString value = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(qMin<size_t>(size, 24)));
    ini.WriteString(section, key, value);
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString expected = value.trimmed();
    FUZZ_CHECK(ini.ReadString(section, key, QString()) == expected, "a written value did not read back");
    ini.WriteInteger(section, QStringLiteral("FuzzNumber"), int(size));
    FUZZ_CHECK(ini.ReadInteger(section, QStringLiteral("FuzzNumber"), -1) == int(size),
               "a written number did not read back");

    ini.UpdateFile();
    const IniFile saved(name);
    FUZZ_CHECK(saved.Lines() == ini.Lines(), "the saved file reads back as other lines");
    FUZZ_CHECK(saved.ReadString(section, key, QString()) == expected, "a saved value did not read back");
    return 0;
}
