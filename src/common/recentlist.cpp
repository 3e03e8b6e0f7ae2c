#include "recentlist.h"

#include "inifile.h"

QStringList AddRecent(const QStringList &list, const QString &entry, int max)
{
    const QString e = entry.trimmed();
    if (e.isEmpty())
        return list;
    QStringList out{e};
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
    for (int i = 1; i <= 10; ++i) {
        const QString key = prefix + QString::number(i);
        if (i <= list.size())
            ini.WriteString(section, key, list.at(i - 1));
        else if (ini.ValueExists(section, key))
            ini.WriteString(section, key, QString()); // an empty key ends the list

    }
}
