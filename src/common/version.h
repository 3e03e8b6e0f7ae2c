#pragma once
// The program's version table: 11 named items compiled in from the build.
#include <QString>
#include <QStringList>

// Item names by index 0..10 ("InfoSize", "CompanyName", ..., "Comments").
QString VersionItemName(int index);
// Fills the table once from the registered build table (all empty when none is registered).
void LoadVersionInfo();
// The value of item `index`, preceded by its name and ": " when `withName`.
QString VersionInfoItem(int index, bool withName);
// "Ver: " + FileVersion, cached after the first call.
QString VersionString();

// Registers the ten texts of items 1..10 (CompanyName .. Comments); a generated source of each
// program does this at static initialisation.
struct VersionTableRegistrar {
    explicit VersionTableRegistrar(const QStringList &items);
};
// Tests: replace the registered table and forget what was loaded.
void ResetVersionInfoForTest(const QStringList *items);
