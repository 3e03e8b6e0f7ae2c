#pragma once
// INI files with Windows profile semantics: section and key names compared ignoring case, values
// trimmed when read, a written key updated in place or appended at the end of its section (a new
// section at the end of the file), every other line kept as it was, "key=value" without blanks,
// CR LF line ends, UTF-8 text. Booleans are written 1/0 and read true for any non-zero integer.
#include <QFileDevice>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <stdexcept>

// The text of a write failure: "Unable to write to <file> (<reason>)".
QString IniWriteFailure(const QString &fileName, const QString &reason);

// Raised by IniFile::UpdateFile when the file cannot be written; what() is IniWriteFailure.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands each entry of the first section named `section` in the file content `bytes` to `take`, in
// file order and as an IniFile of that content reads them (values trimmed, comments skipped,
// repeated keys each time): one pass over the text, without the line list. Answers whether the
// section is there.
bool ForEachIniSectionValue(const QByteArray &bytes, QStringView section,
                            const std::function<void(QStringView key, QStringView value)> &take);

class IniFile {
public:
    // Reads `fileName` if it exists (a missing file reads as empty).
    explicit IniFile(const QString &fileName);

    QString FileName() const { return m_fileName; }
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // A value that does not read as an integer gives `def`.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // Every key of the section at once, keyed by its case-folded name (the first entry of a
    // repeated key wins, as ReadString reads it); values trimmed. Empty when the section is missing.
    QHash<QString, QString> ReadSectionValues(const QString &section) const;

    // Writes change the text held in memory; UpdateFile() puts it on disk.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // Whether UpdateFile waits until the new text is on the disk before it replaces the file.
    // Settings are synced; derived data that can be made again (cache files) need not be: after
    // a crash such a file may be empty, and its reader must take that as "make it again".
    enum class Durability { Synced, Unsynced };

    // Writes the text to a temporary file in the same folder and renames it into place, keeping
    // the permissions of the file it replaces. Throws IniFileError naming the file when it
    // cannot be written; a read-only file or folder is refused, whoever runs the program.
    // An unsynced write given `modTime` (seconds since the epoch, not negative) dates the new file
    // with it before it takes the name.
    void UpdateFile(Durability durability = Durability::Synced, qint64 modTime = -1);

    // The file's lines as held (tests).
    QStringList Lines() const { return m_lines; }

private:
    int FindSection(const QString &section) const;
    int FindKey(int sectionLine, const QString &key) const;
    void BuildIndex() const;

    QString m_fileName;
    QStringList m_lines;
    bool m_dirty = false;
    mutable bool m_indexValid = false;
    mutable QHash<QString, int> m_sectionIndex; // case-folded section name -> line
    mutable QHash<QString, int> m_keyIndex;     // section line + "\n" + case-folded key -> line
    mutable int m_lastSection = -1;             // line of the file's last section header
};
