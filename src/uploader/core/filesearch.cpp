/*
 * Lists files as ";"-separated text, either everything in one folder or what fits a mask. Both
 * searches walk a folder through ListingOf() and do their own filtering, and each path is made by
 * putting the folder text straight before the name. FindMatchingFiles() calls itself for
 * subfolders, and MatchesFileMask() decides on each file name.
 */
#include "filesearch.h"

#include "fileutil.h"
#include "textutil.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

inline char16_t FoldAscii(char16_t c)
{
    // Letters outside a to z are left alone, so accented letters must agree in case.
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// Backtracking on the last "*" only: linear for the masks people type.
bool MatchFrom(const char16_t *n, qsizetype nl, const char16_t *m, qsizetype ml)
{
    qsizetype i = 0, j = 0;
    qsizetype starJ = -1, starI = 0;
    while (i < nl) {
        if (j < ml && (m[j] == u'?' || FoldAscii(m[j]) == FoldAscii(n[i]))) {
            ++i;
            ++j;
        } else if (j < ml && m[j] == u'*') {
            // The star takes nothing at first; each later mismatch comes back here and lets it
            // take one more character. For "a.b.o" and "*.o" it grows to "a", fails at "b", then
            // grows to "a.b" and matches.
            starJ = j++;
            starI = i;
        } else if (starJ >= 0) {
            j = starJ + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "ab" fits "ab**".
    while (j < ml && m[j] == u'*')
        ++j;
    return j == ml;
}

QDirIterator ListingOf(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    // The entries come in whatever order the system gives; nothing here sorts them.
    return QDirIterator(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

bool MatchesFileMask(const QString &name, const QString &mask)
{
    return MatchFrom(reinterpret_cast<const char16_t *>(name.utf16()), name.size(),
                     reinterpret_cast<const char16_t *>(mask.utf16()), mask.size());
}

QString ListFolderFiles(const QString &folder)
{
    QString result;
    // Without this, ListingOf() would turn an empty folder into the current one.
    if (folder.isEmpty())
        return result;
    QDirIterator it = ListingOf(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString name = fi.fileName();
        if (name.startsWith(QLatin1Char('.')) || fi.isDir())
            continue;
        AppendWithSemicolon(result, folder + name);
    }
    return result;
}

QString FindMatchingFiles(const QString &pattern, bool recurse, const Reporter &reporter)
{
    QString folder, base, ext;
    SplitFileName(pattern, folder, base, ext);
    const QString mask = base + ext;
    QString result;
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return result;
    QDirIterator it = ListingOf(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString name = fi.fileName();
        if (fi.isDir()) {
            // Links to folders are not entered: a link back up the tree would never end.
            if (recurse && !name.startsWith(QLatin1Char('.')) && !fi.isSymLink())
                AppendWithSemicolon(result, FindMatchingFiles(folder + name + PathDelimiter() + mask, recurse,
                                                              reporter));
            continue;
        }
        if (MatchesFileMask(name, mask)) {
            AppendWithSemicolon(result, folder + name);
            ReportDebug(reporter, QStringLiteral("  file: '") + folder + name + QStringLiteral("'"));
        }
    }
    return result;
}

bool HasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('*'));
}
