#pragma once
// The uploader's two file searches. Folder texts end in the path delimiter ("/").
#include "reporter.h"
#include <QString>

// The ";"-separated list of folder + name of every entry directly in `folder` that is not a
// folder and whose name does not begin with "."; no recursion; empty for an empty or missing
// folder. A link counts as what it points at (a link to a folder is skipped).
QString ListFolderFiles(const QString &folder);

// Files matching `pattern`, whose last part may hold "*" and "?" (matched ignoring case); the
// folder part is taken literally (empty: the current folder, results relative). With `recurse`,
// subfolders not beginning with "." are searched with the same mask, each sub-result appended
// even when empty (so the list may hold empty items). Each match is logged through
// reporter.debug as "  file: '" + path + "'". Gives the ";"-separated list.
QString FindMatchingFiles(const QString &pattern, bool recurse, const Reporter &reporter);

// Whether `name` holds "*" or "?": a pattern for FindMatchingFiles rather than a file name.
bool HasWildcard(const QString &name);

// File-mask matching: ASCII case ignored, "*" any run of characters, "?" any one character.
bool MatchesFileMask(const QString &name, const QString &mask);
