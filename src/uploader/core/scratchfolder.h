#pragma once
// The uploader's private scratch folder and the ZIP archives extracted into it.
#include "reporter.h"
#include <QString>
#include <QStringList>
#include <functional>

class ObservationStream;

// The login name of the user running the program ("user" + uid when it has none).
QString LoginName();
// What the name of every run's scratch folder starts with: "Quorvel-" + LoginName() + "-"; six
// characters of mkdtemp follow.
QString ScratchFolderPrefix();
// The small file in a run's scratch folder that names the process owning it ("pid start", the
// start in clock ticks after boot as /proc tells it, -1 where it cannot); a dot file, so that
// emptying the folder before each item leaves it.
QString ScratchOwnerFileName();

// The scratch folder of one run of the program: made new and private for it, so that two runs of
// the same user at once never touch each other's files, and removed with everything in it when
// the object goes (at the end of the process). A run killed before that leaves it behind;
// RemoveStaleScratchFolders clears such folders later.
class RunScratchFolder {
public:
    // Makes the folder below `parent` (UserTempFolder() when empty) with mkdtemp: named
    // ScratchFolderPrefix() + six characters, mode 0700, checked as EnsureScratchFolder checks,
    // with the owner file of this process in it. When any step fails nothing is left behind,
    // path() is empty and error() says why, quoting the folder.
    explicit RunScratchFolder(const QString &parent = QString());
    ~RunScratchFolder();
    RunScratchFolder(const RunScratchFolder &) = delete;
    RunScratchFolder &operator=(const RunScratchFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The folder with its trailing delimiter; empty when it could not be made or was removed.
    const QString &path() const { return m_path; }
    const QString &error() const { return m_error; }
    // Removes the folder and everything in it now (links are removed, never followed); true when
    // nothing of it is left. Later calls do nothing.
    bool remove();

private:
    QString m_path;
    QString m_error;
};

// Removes, below `parent`, the scratch folders of earlier runs of this user that nobody uses any
// more: named ScratchFolderPrefix() + six characters, real folders (not links) owned by this
// user, unchanged for more than `maxAgeSeconds`, and whose owner file names no live process (a
// process of that id whose start time differs is another process) or does not read at all.
// Everything else is left alone. The removal never leaves the file system a folder is on: a
// folder below it that another file system is mounted on stays with all in it, and its path
// goes into `kept` (when given). Gives the folders removed (with their trailing delimiter).
QStringList RemoveStaleScratchFolders(const QString &parent, qint64 maxAgeSeconds = 24 * 60 * 60,
                                      QStringList *kept = nullptr);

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
    int turnedAway = 0;    // entries the check turned away (the check logged why)
    qint64 checkedBytes = 0; // bytes of entry data the check read
};

// Decides from an entry's data, read from the archive as a stream, whether the entry is to be
// extracted; `target` is the file it would become, for the log lines the check gives through
// `reporter`.
using EntryCheck =
    std::function<bool(ObservationStream &data, const QString &target, const Reporter &reporter)>;
// Extracts every file entry of `archive` into `folder` by its base name only (stored folders
// dropped; a later entry of the same base name replaces an earlier one, and a damaged one
// removes it: `extracted` lists each file that is there once). Entries whose name is
// absolute, climbs out with "..", or that are links, are not extracted; each gives a log line
// through reporter.log (also kept in `refused`). Files are never written through an existing link.
// A missing archive gives nothing and no message. An archive that exists but cannot be opened
// gives one "!!! " line naming it and libzip's reason; an entry that cannot be read (damaged data,
// a bad checksum) or written gives one "!!! " line of its own, leaves no partial file, and the
// entries after it are still extracted. Both kinds of line go through reporter.log and are kept
// in `damaged`.
// With a `check`, an entry is first read from the archive by the check and only written when it
// passes: one it turns away never touches the disk, and entries whose base name starts with "."
// (never sent) are neither checked nor written. The check's lines go to reporter.log unless the
// entry's data could not be read, which gives the entry's "!!! " line instead. Never throws.
ExtractOutcome ExtractZipArchive(const QString &archive, const QString &folder, const Reporter &reporter,
                                 const EntryCheck &check = {});

// One queue item of the batch: checks and empties the scratch folder; an item whose extension is
// ".zip" (any case) is replaced by those of its entries that pass the RINEX header check
// (ReadRinexHeader, read from the archive and naming the entry by the file it would become, its
// lines logged as for any file), which alone are extracted into the scratch folder, in archive
// order. Gives the ";"-separated files of the item (the item itself when it is no archive). When
// the scratch folder is not fit, nothing is deleted or extracted, the item yields no files (an
// empty text) and, for a non-empty item, "!!! " + why + " Item '" + item + "' skipped." is logged.
// A damaged archive is handled as ExtractZipArchive says: what extracted cleanly is given.
// An archive that does not exist gives " File '" + item + "' does not exist! File skipped.", one
// that holds no file at all "ERROR no observation file in archive " + item.
// `trouble`, when given, counts what of the item is lost.
struct ItemTrouble {
    int damaged = 0;           // "!!! " lines of an archive that cannot be opened or of lost entries
    int refused = 0;           // archive entries not extracted because they are unsafe
    int turnedAway = 0;        // archive entries the header check refused (not extracted)
    bool scratchUnfit = false; // the scratch folder was not fit: the whole item was skipped
    bool missing = false;      // the archive does not exist
    bool empty = false;        // the archive holds no file
    qint64 checkedBytes = 0;   // bytes of archive entries the header check read
};
QString PrepareItemFiles(const QString &item, const QString &tempFolder, const Reporter &reporter,
                         ItemTrouble *trouble = nullptr);
