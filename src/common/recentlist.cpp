/*
 * Keeps lists of recent entries, newest first, and stores them under numbered keys of a settings
 * section. Reading stops at the first empty value, so writing must blank leftover keys, or a
 * shortened list would pick up old entries again.
 */
#include "recentlist.h"

#include "inifile.h"

#include <QDir>

QStringList AddRecent(const QStringList &list, const QString &entry, int max)
{
    const QString e = entry.trimmed();
    if (e.isEmpty())
        return list;
    QStringList out{e};
    // The new entry already counts towards the limit: adding "b" to a, b, c gives b, a, c.
    for (const QString &item : list)
        if (item != e && out.size() < max)
            out << item;
    return out;
}

QStringList ReadRecent(const IniFile &ini, const QString &section, const QString &prefix)
{
    QStringList list;
    for (int i = 1; i <= 10; ++i) {
        const QString value = ini.ReadString(section, prefix + QString::number(i), QString());
        if (value.isEmpty())
            break;
        list << value;
    }
    return list;
}

void WriteRecent(IniFile &ini, const QString &section, const QString &prefix, const QStringList &list)
{
    // With three entries, keys 4 to 10 are blanked where they exist.
    for (int i = 1; i <= 10; ++i) {
        const QString key = prefix + QString::number(i);
        if (i <= list.size())
            ini.WriteString(section, key, list.at(i - 1));
        else if (ini.ValueExists(section, key))
            ini.WriteString(section, key, QString()); // an empty key ends the list

    }
}

QStringList RecentEntryNames(const QString &entry)
{
    QStringList names;
    for (const QString &part : entry.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString AbsoluteRecentEntry(const QString &entry, const QString &folder)
{
    // An absolute name ignores this base: "a; ../b" in /data/x gives "/data/x/a;/data/b".
    const QDir base(folder);
    QStringList names;
    // A mask is only a name to QDir: its folder part is resolved like any other.
    for (const QString &name : RecentEntryNames(entry))
        names << QDir::cleanPath(base.absoluteFilePath(name));
    return names.join(QLatin1Char(';'));
}
