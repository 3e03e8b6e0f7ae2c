/*
 * Serves the build's version texts by index from one state shared across the process. A
 * VersionTableRegistrar stores the table, LoadVersionInfo copies it into the values, and
 * VersionInfoItem triggers that load on first use. Registration has to come before the first read,
 * because a later one does not clear the loaded mark.
 */
#include "version.h"

#include <optional>

namespace
{

constexpr int ItemCount = 11;

struct VersionState {
    std::optional<QStringList> registered; // items 1..10 of the build's table
    QString values[ItemCount];
    bool loaded = false;
    QString versionString;
};

VersionState &State()
{
    // Built on first use, so a registrar running during static initialisation finds it ready
    // whatever the order of the source files.
    static VersionState state;
    return state;
}

} // namespace

QString VersionItemName(int index)
{
    static const char *const names[ItemCount] = {"InfoSize",        "CompanyName",      "FileDescription",
                                                 "FileVersion",     "InternalName",     "LegalCopyright",
                                                 "LegalTradeMarks", "OriginalFilename", "ProductName",
                                                 "ProductVersion",  "Comments"};
    if (index < 0 || index >= ItemCount)
        return QString();
    return QLatin1String(names[index]);
}

// InfoSize is the size of the table as it is held: the ten texts in UTF-8, each ended by a NUL.
void LoadVersionInfo()
{
    VersionState &s = State();
    for (QString &v : s.values)
        v.clear();
    if (s.registered) {
        qint64 size = 0;
        for (int i = 1; i < ItemCount; ++i) {
            // The list starts at item 1, so item 3 is its entry 2. A short list leaves the
            // remaining items empty, each still adding 1 to the size for its NUL.
            const QString item = i - 1 < s.registered->size() ? s.registered->at(i - 1) : QString();
            s.values[i] = item;
            size += item.toUtf8().size() + 1;
        }
        s.values[0] = QString::number(size);
    }
    s.loaded = true;
}

QString VersionInfoItem(int index, bool withName)
{
    VersionState &s = State();
    if (!s.loaded)
        LoadVersionInfo();
    if (index < 0 || index >= ItemCount)
        return QString();
    return withName ? VersionItemName(index) + QStringLiteral(": ") + s.values[index] : s.values[index];
}

QString VersionString()
{
    VersionState &s = State();
    // Empty means not built yet; the prefix keeps a built string from ever being empty.
    if (s.versionString.isEmpty())
        s.versionString = QStringLiteral("Ver: ") + VersionInfoItem(3, false);
    return s.versionString;
}

VersionTableRegistrar::VersionTableRegistrar(const QStringList &items) { State().registered = items; }

void ResetVersionInfoForTest(const QStringList *items)
{
    VersionState &s = State();
    s = VersionState();
    if (items)
        s.registered = *items;
}
