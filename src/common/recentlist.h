#pragma once
// Recent entries of a field (folders, files), newest first, and how the settings file keeps them.
#include <QString>
#include <QStringList>

class IniFile;

// `entry` (trimmed) moved or added to the front of `list`, duplicates dropped, at most `max`
// kept. An empty entry changes nothing.
QStringList AddRecent(const QStringList &list, const QString &entry, int max = 10);
// The entries kept in `section` as keys prefix + "1" .. prefix + "10"; a missing or empty key
// ends the list.
QStringList ReadRecent(const IniFile &ini, const QString &section, const QString &prefix);
// Writes `list` (at most ten) into those keys and empties the unused ones that exist.
void WriteRecent(IniFile &ini, const QString &section, const QString &prefix, const QStringList &list);
