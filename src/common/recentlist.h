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

// An entry of ";"-separated names as it is to be kept: each name trimmed and made absolute against
// `folder` (the folder relative names were meant in), "." and ".." resolved; a wildcard name keeps
// its mask and gets an absolute folder ("*.18o" in /data gives "/data/*.18o"); empty names dropped.
// An entry of names only, so it still means the same files when chosen from anywhere else.
QString AbsoluteRecentEntry(const QString &entry, const QString &folder);
// The names of an entry, trimmed, empty ones dropped.
QStringList RecentEntryNames(const QString &entry);
