#pragma once
// Text and token operations shared by both programs. Positions are 1-based, lengths in UTF-16
// code units. Nothing here throws: bad or empty input gives an empty or unchanged result.
#include <QChar>
#include <QString>
#include <functional>

// Cuts the next token off the front of `text` and returns it (also through `token`).
// Empty `delims` means the default set: blank, ";", ",", tab, tried in that order; the first
// delimiter of the list that occurs anywhere wins. Quoted tokens keep (or get) double quotes.
QString NextToken(QString &text, const QString &delims, QString &token);

// Replaces every occurrence of `search`, restarting from the front after each replacement.
// Unchanged when `replacement` contains `search` or `search` is empty.
QString ReplaceAll(const QString &text, const QString &search, const QString &replacement);
// As ReplaceAll, comparing ASCII-upper-cased copies; the replacement keeps its own case.
QString ReplaceAllNoCase(const QString &text, const QString &search, const QString &replacement);
// Every run of blanks, tabs, CR and LF becomes one blank (leading and trailing runs too).
QString CollapseWhitespace(const QString &text);
// Applies `transform` only outside single- or double-quoted stretches.
QString ApplyOutsideQuotes(const QString &text, const std::function<QString(const QString &)> &transform);
QString CollapseWhitespaceOutsideQuotes(const QString &text);
// Removes one enclosing pair of matching quotes (" or ').
QString Unquote(const QString &text);
// Removes the first stretch from `open` to the next `close`; true if one was removed.
bool DeleteBracketed(QChar open, QChar close, QString &text);
// Removes every "<...>" stretch; an unmatched "<" stays.
void StripTags(QString &text);

void AppendWithSemicolon(QString &list, const QString &item);
void AppendWithComma(QString &list, const QString &item);
void AppendWithCrLf(QString &list, const QString &item);
// Trims the list first; separator is one blank.
void AppendWithBlank(QString &list, const QString &item);

// The character at 1-based `pos`; a blank outside the text.
QChar CharAt(const QString &text, int pos);
QChar FirstChar(const QString &text);
QString PadRight(const QString &text, QChar fill, int length);
QString PadLeftZeros(const QString &text, int width);
QString YesNo(bool value);
// True if `c` occurs in `text`, both ASCII-upper-cased.
bool CharInText(QChar c, const QString &text);
// Keeps only the characters whose upper-cased form occurs in upper-cased `allowed`.
QString KeepOnlyChars(const QString &text, const QString &allowed);

// ASCII-only upper-casing (a-z to A-Z), the only case folding the system uses.
QString AsciiUpper(const QString &text);
// Trims blanks and control characters (code <= 32) from both ends.
QString TrimControl(const QString &text);

// Text from outside (a server's answer, a file, a mailbox) made safe to show on one line of a log,
// a status line or a box: every control character (C0 with tab, CR and LF; DEL; C1) becomes a
// visible escape "\x1B", and every character that reorders text on the screen (the bidi
// embeddings, overrides and isolates U+202A-U+202E and U+2066-U+2069, the marks U+200E, U+200F
// and U+061C) becomes "\u202E". Nothing else changes; the result is one line.
QString VisibleText(const QString &text);
// The same for text of several lines: line breaks (LF, CR LF, a lone CR) stay line breaks, as
// LF; everything else as VisibleText.
QString VisibleLines(const QString &text);
