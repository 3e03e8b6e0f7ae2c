#pragma once
// The uploader's private scratch folder and the ZIP archives extracted into it.
#include "reporter.h"
#include <QString>
#include <QStringList>

// The login name of the user running the program ("user" + uid when it has none).
QString LoginName();
// UserTempFolder() + "Quorvel-" + LoginName() + "/".
QString TempFolderPath();

// Creates `folder` (mode 0700) when missing, then checks it: a real folder, not a link, owned by
// this user, no access for group or others. True when fit for use; else `why` says what is
// wrong (quoting the folder) and nothing is changed.
bool EnsureScratchFolder(const QString &folder, QString &why);
// EnsureScratchFolder, then deletes every file in the folder tree (folders stay). False (and
// `why` set) when the folder is not fit; nothing is deleted then.
bool EmptyScratchFolder(const QString &folder, QString &why);

struct ExtractOutcome {
    QStringList extracted; // full paths of the files written
    QStringList refused;   // log lines of entries not extracted because they are unsafe
    QStringList damaged;   // log lines of an archive that cannot be opened, or of entries that
                           // cannot be read or written; each starts with "!!! "
};
// Extracts every file entry of `archive` into `folder` by its base name only (stored folders
// dropped; a later entry of the same base name replaces an earlier one, and a damaged one
// removes it: `extracted` lists each file that is there once). Entries whose name is
// absolute, climbs out with "..", or that are links, are not extracted; each gives a log line
// through reporter.log (also kept in `refused`). Files are never written through an existing link.
// A missing archive gives nothing and no message. An archive that exists but cannot be opened
// gives one "!!! " line naming it and libzip's reason; an entry that cannot be read (damaged data,
// a bad checksum) or written gives one "!!! " line of its own, leaves no partial file, and the
// entries after it are still extracted. Both kinds of line go through reporter.log and are kept
// in `damaged`. Never throws.
ExtractOutcome ExtractZipArchive(const QString &archive, const QString &folder, const Reporter &reporter);

// One queue item of the batch: checks and empties the scratch folder; an item whose extension is
// ".zip" (any case) is extracted into it and replaced by ListFolderFiles of the scratch folder.
// Gives the ";"-separated files of the item (the item itself when it is no archive). When the
// scratch folder is not fit, nothing is deleted or extracted, the item yields no files (an empty
// text) and, for a non-empty item, "!!! " + why + " Item '" + item + "' skipped." is logged.
// A damaged archive is handled as ExtractZipArchive says: what extracted cleanly is given.
// An archive that does not exist gives " File '" + item + "' does not exist! File skipped.", one
// that holds no file at all "ERROR no observation file in archive " + item.
// `trouble`, when given, counts what of the item is lost.
struct ItemTrouble {
    int damaged = 0;           // "!!! " lines of an archive that cannot be opened or of lost entries
    int refused = 0;           // archive entries not extracted because they are unsafe
    bool scratchUnfit = false; // the scratch folder was not fit: the whole item was skipped
    bool missing = false;      // the archive does not exist
    bool empty = false;        // the archive holds no file
};
QString PrepareItemFiles(const QString &item, const QString &tempFolder, const Reporter &reporter,
                         ItemTrouble *trouble = nullptr);
