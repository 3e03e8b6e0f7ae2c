#pragma once
// Tallisk's settings file, usage text and command line, without any widget: the window copies
// these values to and from its controls.
#include "imapsource.h"

#include <QString>
#include <QStringList>
#include <functional>

// The values the settings file keeps. The window fills it with its current state before reading,
// so a missing key keeps what the window shows.
struct TalliskSettings {
    QString Path;
    // Where SUMMARY.prn and the files beside it (SUMMARY.svg) are written; empty for the report
    // folder (Path).
    QString OutputFolder;
    bool Debug = false;
    bool ECEF = false;
    bool SaveChart = false;
    bool UseCache = false;
    // Where OPUS solution e-mails are imported from before each run: an mbox file, a Maildir
    // folder or an IMAP URL, never with a password in it; empty for none.
    QString MailSource;
    // The window's placement: the corner of its frame and the size of its inside (as
    // PlacementToKeep gives it), so that a start restores what the last one saved.
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    // Whether WriteTalliskSettings writes the placement; false leaves the file's FORM keys as they
    // are (a window that was never on a screen has nothing to say about its place).
    bool WithPlacement = true;
    QStringList RecentPaths;   // newest first, at most ten
};

// DefaultAppDataFolder() + "Tallisk/" + the program file's name with ".ini" as its extension.
QString TalliskSettingsPath(const QString &programFile);

// Reads "Path", "OutputFolder", "Debug", "ECEF", "SaveChart", "MailSource" (OPTIONS), "UseCache" (OPTION), "Top", "Left",
// "Height", "Width" (FORM) and the recent folders "Path1".."Path10" (RECENT) into `s`; absent or
// unreadable values keep what `s` held, except the recent folders, which a file without them has
// none of.
void ReadTalliskSettings(const QString &iniName, TalliskSettings &s);
// Writes the same keys in the same order (the FORM keys only WithPlacement), creating the folder
// when missing. Given `before` (the settings as this session read or last wrote them), only the
// keys whose value differs from it, and those the file lacks, are written, into the file as it
// is now: keys another run changed meanwhile stay as that run left them, and nothing is written
// when nothing changed. The
// recent folders this session put in front of the list go in front of the list as it is now.
// Throws IniFileError naming the file when it cannot be written.
void WriteTalliskSettings(const QString &iniName, const TalliskSettings &s, const TalliskSettings *before = nullptr);

// The lock file that keeps a second run off the report folder `folder` (empty: the current
// folder) while a run imports into it and reads it: "run-<16 hex digits of the hash of the
// folder's real name>.lock" beside the settings file.
QString RunLockFile(const QString &iniName, const QString &folder);

// The usage text logged at start, one entry per memo line (the last one empty).
QStringList TalliskUsageLines();

// The libraries the program is built on, one entry each with its version ("Qt 6.4.2"), as the
// About box lists them.
QStringList TalliskLibraries();

// The folder that dropped files name, with its trailing delimiter: of the first entry that is a
// folder or a report file (IsReportFileName), the folder itself or the report's folder. Empty
// when no entry is either.
QString DroppedFolder(const QStringList &files);

// What the command line decides. The options start as the stored settings; switches override them.
struct TalliskCommandLine {
    bool Debug = false;
    bool UseCache = false;
    bool ECEF = false;
    bool SaveChart = false;  // +g / -g: write SUMMARY.svg after each completed run
    QString MailSource;      // +m SOURCE / -m: the mail source (as given; it may hold a password)
    QString OutputFolder;    // +o FOLDER / -o: the output folder, with its trailing delimiter; empty: the report folder
    bool InsecureImap = false; // --insecure-imap: an imap:// source without TLS, for this run only
    QString Path;            // the last valid folder named, unquoted, with its trailing delimiter
    bool AutoRun = false;    // a valid folder was named
    bool ClearCache = false; // --c was given
    QStringList Rejected;    // arguments taken as folders that do not exist, as given
};

// Applies the arguments (program name excluded) from first to last: the switches -d +d -c +c --c
// -e +e -g +g -m -o --insecure-imap, and +m and +o with the argument after it, compared exactly
// (+o takes its folder as given, there or not: a run that cannot write there says so), and every
// other argument as a folder candidate, which counts only
// when it names an existing folder (a relative name is taken relative to the current folder and
// stays relative). Each switch and each accepted folder logs its line through `log`.
void ApplyTalliskCommandLine(const QStringList &args, TalliskCommandLine &cl,
                             const std::function<void(const QString &)> &log);

// How far the IMAP folder of a mail source was imported, from section "MAIL" of the settings file
// (the key is the source without a password); {0, 0} when never.
ImapMark ReadMailMark(const QString &iniName, const QString &source);
// Writes it there at once, so that an import counts even when the program ends badly later.
// Throws IniFileError naming the file when it cannot be written.
void WriteMailMark(const QString &iniName, const QString &source, const ImapMark &mark);
// The same key's text whatever the source: "<uidvalidity>:<last uid>" for IMAP, how far an mbox
// file was read ("mbox ...", see MboxMark), "maildir <n>" for a Maildir folder; empty when never.
QString ReadMailMarkText(const QString &iniName, const QString &source);
void WriteMailMarkText(const QString &iniName, const QString &source, const QString &mark);
// The file beside the settings file that keeps the names of a Maildir source's messages read:
// "maildir-<16 hex digits of the source's hash>.seen".
QString MaildirSeenFile(const QString &iniName, const QString &source);
