#pragma once
// The uploader's private scratch folder and the ZIP archives extracted into it.
#include "reporter.h"
#include <QString>
#include <QStringList>
#include <stdexcept>

// Raised by PrepareItemFiles / ExtractZipArchive when an existing archive cannot be opened or
// read; what() is the message for the error box (it names the archive).
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    QStringList refused;   // log lines of entries not extracted
};
// Extracts every file entry of `archive` into `folder` by its base name only (stored folders
// dropped; a later entry of the same base name replaces an earlier one). Entries whose name is
// absolute, climbs out with "..", or that are links, are not extracted; each gives a log line
// through reporter.log (also kept in `refused`). Files are never written through an existing link.
// A missing archive gives nothing and no message. Throws ArchiveError when the archive exists but
// cannot be opened or an entry cannot be read or written.
ExtractOutcome ExtractZipArchive(const QString &archive, const QString &folder, const Reporter &reporter);

// One queue item of the batch: checks and empties the scratch folder; an item whose extension is
// ".zip" (any case) is extracted into it and replaced by ListFolderFiles of the scratch folder.
// Gives the ";"-separated files of the item (the item itself when it is no archive). When the
// scratch folder is not fit, nothing is deleted or extracted, the item yields no files (an empty
// text) and, for a non-empty item, "!!! " + why + " Item '" + item + "' skipped." is logged.
// Throws ArchiveError as ExtractZipArchive does.
QString PrepareItemFiles(const QString &item, const QString &tempFolder, const Reporter &reporter);
