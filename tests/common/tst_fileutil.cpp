/*
 * Checks file helpers against real files: splitting names, testing for existence, deleting by
 * extension, comparing time stamps, finding settings folders, writing a file whole, and the
 * platform calls for entries, folders and processes. Qt Test runs the slots in the order they are
 * declared, and a slot ending in _data fills the table whose rows the slot of the same name then
 * fetches one by one. Files live in a temporary folder or small disk of the slot's own, but the
 * settings-file name, the current folder, the environment and the write limit belong to the whole
 * process. A slot that changes one of these puts it back, since later slots share it.
 */
#include "fileutil.h"
#include "knownfolders.h"
#include "platform/platform.h"
#include "smalldisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

// Builds the packed stamp that the date tests expect: the date in the upper 16 bits, the time in
// the lower. 2018-06-30 gives 38 << 9 | 6 << 5 | 30 = 0x4CDE, and 18:30:14 gives 18 << 11 | 30 <<
// 5 | 7 = 0x93C7. Seconds are halved to fit five bits, so 14 and 15 pack alike.
qint32 Pack(int y, int m, int d, int h, int n, int s)
{
    // The date is widened to unsigned before the shift by 16, because from 2044 on (64 << 9 =
    // 0x8000) it reaches the sign bit.
    return qint32(quint32((y - 1980) << 9 | m << 5 | d) << 16 | quint32(h << 11 | n << 5 | s / 2));
}

// Creates the folders above the file as well, so a test can lay out a tree from file paths alone.
// An earlier file is cut to nothing first; the one-byte default serves tests that care only about
// the name.
bool WriteFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Setting a time needs an open file. ReadWrite is used because WriteOnly alone would empty it; the
// content stays as it was.
bool SetModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Restores an environment variable when the test leaves.
class EnvGuard
{
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the guard; the string
    // literals used here do.
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    // A variable that was set but empty is put back as empty, and one that was not set is removed.
    // The saved value alone could not tell the two apart, since qgetenv gives an empty array for
    // both.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// A file that cannot be opened yields the marker "<missing>", so one comparison can tell an absent
// file from an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The entries of a folder, hidden ones too: a temporary file left behind shows here.
QStringList Entries(const QString &folder)
{
    // Sorting by name gives lists that can be compared directly, whatever order the file system
    // returns.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The expected reason for a full disk is asked of the system, as the wording differs between
// platforms.
const QString NoSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

// Lifts the test write limit when the test leaves, passed or not.
struct WriteLimitGuard {
    // QCOMPARE and QVERIFY return from the slot when they fail, so only a destructor is sure to
    // run; a limit left in place would make the writes of later slots fail too. -1 means no limit.
    ~WriteLimitGuard() { platform::SetWriteLimitForTesting(-1); }
};

} // namespace

class TestFileUtil : public QObject
{
    Q_OBJECT
private slots:
    // First: the settings-file name before anyone sets it.
    void iniFilename();
    void pathDelimiter();
    void addBackslash_data();
    void addBackslash();
    void removeBackslash_data();
    void removeBackslash();
    void splitFileName_data();
    void splitFileName();
    void volumeLabel();
    void safeExists();
    void forceFileFolder();
    void deleteFilesByExt_data();
    void deleteFilesByExt();
    void deleteFilesByExtNeverLeavesTree();
    void deleteFilesByExtOddFolderNames_data();
    void deleteFilesByExtOddFolderNames();
    void deleteFilesByExtNothingToDo();
    void deleteFileIfExists();
    void fileAge();
    void copyFileDate();
    void sameFileDateValue_data();
    void sameFileDateValue();
    void sameFileDate();
    void knownFolders();
    void writeFileWhole_data();
    void writeFileWhole();
    void writeFileWholeRefuses_data();
    void writeFileWholeRefuses();
    void writeFileWholeKeepsPermissions();
    void writeFileWholeOnFullDisk_data();
    void writeFileWholeOnFullDisk();
    void entryStatus();
    void privateFolders();
    void processes();
};

// Walks the name through its states: nothing set, fallback to the program, a name set by hand, and
// back to nothing. The first check holds only while no other slot has touched this state.
void TestFileUtil::iniFilename()
{
    QCOMPARE(IniFilename(), QString());
    const QString program = QCoreApplication::applicationFilePath();
    // Only a final ".exe" is replaced: /bin/tool.exe becomes /bin/tool.ini, while /bin/tool simply
    // gains ".ini". Any other ending would stay in the name.
    const QString expected =
        program.endsWith(u".exe"_s) ? program.chopped(4) + u".ini"_s : program + u".ini"_s;
    QCOMPARE(DefaultIniFilename(), expected);
    SetIniFilenameFallsBackToProgram(true);
    QCOMPARE(IniFilename(), expected);
    // The fallback is still switched on here, so this shows that a name set by hand wins over it.
    SetIniFilename(u"/some/where/Tallisk.ini"_s);
    QCOMPARE(IniFilename(), u"/some/where/Tallisk.ini"_s);
    // Both settings have to be undone: with an empty name and the fallback still on, the program's
    // own name would be returned again.
    SetIniFilename(QString());
    SetIniFilenameFallsBackToProgram(false);
    QCOMPARE(IniFilename(), QString());
}

void TestFileUtil::pathDelimiter() { QCOMPARE(PathDelimiter(), QChar(u'/')); }

void TestFileUtil::addBackslash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("added") << u"/data"_s << u"/data/"_s;
    QTest::newRow("kept") << u"/data/"_s << u"/data/"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("backslash is no delimiter here") << u"a\\"_s << u"a\\/"_s;
}

void TestFileUtil::addBackslash()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(AddBackslash(path), result);
}

// Just one delimiter is cut per call, so "/data//" keeps its first one and gives "/data/".
void TestFileUtil::removeBackslash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("removed") << u"/data/"_s << u"/data"_s;
    QTest::newRow("only one removed") << u"/data//"_s << u"/data/"_s;
    QTest::newRow("none") << u"/data"_s << u"/data"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestFileUtil::removeBackslash()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(RemoveBackslash(path), result);
}

// In each row the three parts put together give the path again: the folder keeps its closing
// delimiter and the extension its dot. Only a dot after the last delimiter counts, so "/a.b/c" has
// no extension, and "b.tar.gz" splits at its last dot.
void TestFileUtil::splitFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ext");
    QTest::newRow("full path") << u"/obs/site1230.18o"_s << u"/obs/"_s << u"site1230"_s << u".18o"_s;
    QTest::newRow("bare name") << u"site1230.18o"_s << QString() << u"site1230"_s << u".18o"_s;
    QTest::newRow("last dot") << u"/a/b.tar.gz"_s << u"/a/"_s << u"b.tar"_s << u".gz"_s;
    QTest::newRow("no extension") << u"/a/README"_s << u"/a/"_s << u"README"_s << QString();
    QTest::newRow("dot in folder only") << u"/a.b/c"_s << u"/a.b/"_s << u"c"_s << QString();
    QTest::newRow("folder only") << u"/a/"_s << u"/a/"_s << QString() << QString();
}

void TestFileUtil::splitFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, base);
    QFETCH(QString, ext);
    // The outputs start with junk so that a part which is left unset, and not cleared, fails the
    // rows that expect it empty.
    QString f = u"x"_s, b = u"x"_s, e = u"x"_s;
    SplitFileName(path, f, b, e);
    QCOMPARE(f, folder);
    QCOMPARE(b, base);
    QCOMPARE(e, ext);
}

// Label text depends on the machine, so for a real folder only success is checked and the text is
// not compared.
void TestFileUtil::volumeLabel()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString label = u"stale"_s;
    QVERIFY(GetVolumeLabel(tmp.path(), label));
    QVERIFY(DriveReady(tmp.path()));
    // A name that does not exist yet is answered by the volume of its nearest existing folder.
    QVERIFY(DriveReady(tmp.path() + u"/not/yet/there.txt"_s));
    QVERIFY(WriteFile(tmp.filePath(u"file.txt"_s)));
    // Here the nearest existing entry is a plain file and not a folder, which must not stop the
    // search for the volume.
    QVERIFY(DriveReady(tmp.path() + u"/file.txt/below"_s));
    QVERIFY(DriveReady(u"."_s));
    // An empty path fails and must also clear the label, so that a caller cannot go on using the
    // text of an earlier call.
    QVERIFY(!GetVolumeLabel(QString(), label));
    QCOMPARE(label, QString());
    QVERIFY(!DriveReady(QString()));
}

void TestFileUtil::safeExists()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(u"a.txt"_s);
    QVERIFY(WriteFile(file));
    QVERIFY(QDir(tmp.path()).mkdir(u"sub"_s));
    QVERIFY(QFile::link(file, tmp.filePath(u"link.txt"_s)));
    // Its target is never created, so this link leads nowhere.
    QVERIFY(QFile::link(tmp.filePath(u"gone.txt"_s), tmp.filePath(u"dangling.txt"_s)));

    QVERIFY(SafeFileExists(file));
    QVERIFY(!SafeFileExists(tmp.filePath(u"sub"_s)));
    QVERIFY(!SafeFileExists(tmp.filePath(u"missing.txt"_s)));
    // Links are followed: one that leads to a file counts as a file, and the dangling one does not
    // exist, although its entry is there.
    QVERIFY(SafeFileExists(tmp.filePath(u"link.txt"_s)));
    QVERIFY(!SafeFileExists(tmp.filePath(u"dangling.txt"_s)));
    QVERIFY(!SafeFileExists(QString()));
    QVERIFY(!SafeFileExists(file + u'/')); // a trailing delimiter names a folder
    QVERIFY(SafeDirectoryExists(tmp.filePath(u"sub"_s)));
    QVERIFY(SafeDirectoryExists(tmp.filePath(u"sub/"_s)));
    QVERIFY(!SafeDirectoryExists(file));
    QVERIFY(!SafeDirectoryExists(QString()));

    // Relative names resolve against the current folder.
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    // The answers are stored and checked only after the old folder is back. A failing QVERIFY here
    // would leave the slot at once, with the process still inside a folder that is about to be
    // deleted.
    const bool relFile = SafeFileExists(u"a.txt"_s);
    const bool relDir = SafeDirectoryExists(u"sub"_s);
    const bool relMissing = SafeFileExists(u"b.txt"_s);
    QDir::setCurrent(old);
    QVERIFY(relFile);
    QVERIFY(relDir);
    QVERIFY(!relMissing);
}

// Everything up to the last delimiter is the folder to create; what follows is taken as a file
// name and is not created. With a closing delimiter the whole path is folder, so both d and e are
// made.
void TestFileUtil::forceFileFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(ForceFileFolder(tmp.path() + u"/a/b/c/settings.ini"_s));
    QVERIFY(QFileInfo(tmp.path() + u"/a/b/c"_s).isDir());
    QVERIFY(!QFileInfo::exists(tmp.path() + u"/a/b/c/settings.ini"_s));
    QVERIFY(ForceFileFolder(tmp.path() + u"/d/e/"_s));
    QVERIFY(QFileInfo(tmp.path() + u"/d/e"_s).isDir());
    QVERIFY(ForceFileFolder(tmp.path() + u"/d/e/"_s)); // already there
    QVERIFY(!ForceFileFolder(u"settings.ini"_s));      // no folder part
    QVERIFY(WriteFile(tmp.filePath(u"plain"_s)));
    // "plain" is a file, so no folder can be made beneath it and the call has to report that.
    QVERIFY(!ForceFileFolder(tmp.path() + u"/plain/sub/x.ini"_s)); // a file is in the way
}

// The gone and kept lists of a row together name all nine files the test creates, so no file goes
// unchecked; a file added to the tree belongs in each row too.
void TestFileUtil::deleteFilesByExt_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    const QStringList all{u"a.tkcf"_s,     u"b.TKCF"_s,    u"c.txt"_s,
                          u"sub/d.Tkcf"_s, u"sub/e.txt"_s, u"sub/deeper/h.tkcf"_s,
                          u"noext"_s};
    // One file in a hidden folder and one hidden file. They stay in every row, even where their
    // extension matches.
    const QStringList dotted{u".hidden/f.tkcf"_s, u".g.tkcf"_s};
    QTest::newRow("extension in any case, all depths")
        << u".tkcf"_s << QStringList{u"a.tkcf"_s, u"b.TKCF"_s, u"sub/d.Tkcf"_s, u"sub/deeper/h.tkcf"_s}
        << QStringList{u"c.txt"_s, u"sub/e.txt"_s, u"noext"_s} + dotted;
    QTest::newRow("upper-case extension given")
        << u".TXT"_s << QStringList{u"c.txt"_s, u"sub/e.txt"_s}
        << QStringList{u"a.tkcf"_s, u"b.TKCF"_s, u"sub/d.Tkcf"_s, u"sub/deeper/h.tkcf"_s, u"noext"_s} +
               dotted;
    QTest::newRow("empty extension deletes every file") << QString() << all << dotted;
    // The extension is compared with its dot. "a.tkcf" does end in "tkcf", so a plain comparison
    // of endings would delete it.
    QTest::newRow("extension without dot matches nothing") << u"tkcf"_s << QStringList() << all + dotted;
}

void TestFileUtil::deleteFilesByExt()
{
    QFETCH(QString, ext);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + u"/root"_s;
    const QStringList tree{u"a.tkcf"_s,     u"b.TKCF"_s,         u"c.txt"_s,
                           u"sub/d.Tkcf"_s, u"sub/e.txt"_s,      u"sub/deeper/h.tkcf"_s,
                           u"noext"_s,      u".hidden/f.tkcf"_s, u".g.tkcf"_s};
    // WriteFile makes sub, sub/deeper and .hidden on the way, as folders of the names listed.
    for (const QString &name : tree)
        QVERIFY(WriteFile(root + u'/' + name));
    // Blanks around the folder are trimmed.
    DeleteFilesByExt(u"  "_s + root + u"\t"_s, ext);
    for (const QString &name : gone)
        QVERIFY2(!QFileInfo::exists(root + u'/' + name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(root + u'/' + name), qPrintable(name));
    // Folders always stay.
    QVERIFY(QFileInfo(root + u"/sub/deeper"_s).isDir());
}

// Links must not lead the deletion out of the folder it was given. The outside files would match
// the extension, so following a link to them would show as a loss.
void TestFileUtil::deleteFilesByExtNeverLeavesTree()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + u"/root"_s;
    const QString outside = tmp.path() + u"/outside"_s;
    QVERIFY(WriteFile(root + u"/keep.txt"_s));
    QVERIFY(WriteFile(outside + u"/x.tkcf"_s));
    QVERIFY(WriteFile(outside + u"/y.tkcf"_s));
    // A planted link to a folder elsewhere, and one named like a match pointing at a file elsewhere.
    QVERIFY(QFile::link(outside, root + u"/linkdir"_s));
    // A link to a folder whose own name matches: it has to be removed as an entry, without being
    // entered.
    QVERIFY(QFile::link(outside, root + u"/linkdir.tkcf"_s));
    QVERIFY(QFile::link(outside + u"/y.tkcf"_s, root + u"/ln.tkcf"_s));

    DeleteFilesByExt(root, u".tkcf"_s);
    QVERIFY(QFileInfo::exists(outside + u"/x.tkcf"_s));
    QVERIFY(QFileInfo::exists(outside + u"/y.tkcf"_s));
    // This name has no matching extension, so the link is neither followed nor removed. isSymLink
    // looks at the entry itself, whereas exists would answer for the target.
    QVERIFY(QFileInfo(root + u"/linkdir"_s).isSymLink());
    // Matching links go as entries of their own; their targets stay.
    QVERIFY(!QFileInfo(root + u"/ln.tkcf"_s).isSymLink());
    QVERIFY(!QFileInfo(root + u"/linkdir.tkcf"_s).isSymLink());
    QVERIFY(QFileInfo(outside).isDir());

    // With an empty extension the remaining link matches as well. Only the link goes, and the root
    // folder stays although it is now empty.
    DeleteFilesByExt(root, QString());
    QVERIFY(QFileInfo::exists(outside + u"/x.tkcf"_s));
    QVERIFY(!QFileInfo::exists(root + u"/keep.txt"_s));
    QVERIFY(!QFileInfo(root + u"/linkdir"_s).isSymLink());
    QVERIFY(QFileInfo(root).isDir());
}

void TestFileUtil::deleteFilesByExtOddFolderNames_data()
{
    QTest::addColumn<QString>("folder");
    // Names this system allows that trimming would turn into another folder.
    QTest::newRow("named one blank") << u" "_s;
    // Trimmed, this would be "data", which the test also creates, so a walk that trims names would
    // look in the wrong folder and leave x.tkcf behind.
    QTest::newRow("trailing blank") << u"data "_s;
    QTest::newRow("trailing tab") << u"data\t"_s;
}

// Blanks may be trimmed from the folder name the caller passes in, but not from names found during
// the walk, where they are part of the name.
void TestFileUtil::deleteFilesByExtOddFolderNames()
{
    QFETCH(QString, folder);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + u"/root"_s;
    QVERIFY(WriteFile(root + u'/' + folder + u"/x.tkcf"_s));
    QVERIFY(WriteFile(root + u'/' + folder + u"/keep.txt"_s));
    QVERIFY(WriteFile(root + u"/data/sibling.txt"_s));
    DeleteFilesByExt(root, u".tkcf"_s);
    QVERIFY(!QFileInfo::exists(root + u'/' + folder + u"/x.tkcf"_s));
    QVERIFY(QFileInfo::exists(root + u'/' + folder + u"/keep.txt"_s));
    QVERIFY(QFileInfo::exists(root + u"/data/sibling.txt"_s));
}

// Guards against the costliest mistake: a blank folder name with an empty extension, read as
// "every file in the current folder".
void TestFileUtil::deleteFilesByExtNothingToDo()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString old = QDir::currentPath();
    // Makes the temporary folder current, so a wrong reading would delete a.tkcf here and nothing
    // of value elsewhere.
    QVERIFY(QDir::setCurrent(tmp.path()));
    QVERIFY(WriteFile(tmp.filePath(u"a.tkcf"_s)));
    // An empty folder name must not mean the current folder.
    DeleteFilesByExt(QString(), QString());
    DeleteFilesByExt(u"   "_s, QString());
    DeleteFilesByExt(tmp.path() + u"/missing"_s, QString());
    // Stored first, so that the current folder is restored before a failed check can leave the
    // slot.
    const bool kept = QFileInfo::exists(tmp.filePath(u"a.tkcf"_s));
    QDir::setCurrent(old);
    QVERIFY(kept);
}

void TestFileUtil::deleteFileIfExists()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(u"a.txt"_s);
    QVERIFY(WriteFile(file));
    DeleteFileIfExists(file);
    QVERIFY(!QFileInfo::exists(file));
    DeleteFileIfExists(file); // already gone: nothing happens
    QVERIFY(QDir(tmp.path()).mkdir(u"sub"_s));
    // A folder is left alone even when it is empty and could be removed.
    DeleteFileIfExists(tmp.filePath(u"sub"_s));
    QVERIFY(QFileInfo(tmp.filePath(u"sub"_s)).isDir());
}

// The stamp is in local time, as the times set here are. -1 stands for "no stamp" and cannot be
// mistaken for a real one: with all bits set its month would be 15.
void TestFileUtil::fileAge()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(u"a.txt"_s);
    QVERIFY(WriteFile(file));
    QVERIFY(SetModified(file, QDateTime(QDate(2018, 6, 30), QTime(18, 30, 15), Qt::LocalTime)));
    // Odd seconds fall to the two-second step below.
    QCOMPARE(FileAgeIfExists(file), Pack(2018, 6, 30, 18, 30, 14));
    QCOMPARE(FileAgeIfExists(tmp.filePath(u"missing.txt"_s)), -1);
    QCOMPARE(FileAgeIfExists(tmp.path()), -1); // a folder has no stamp here
    // The packed year counts from 1980, so 1975 would be -5 and has no packed form.
    QVERIFY(SetModified(file, QDateTime(QDate(1975, 1, 1), QTime(12, 0), Qt::LocalTime)));
    QCOMPARE(FileAgeIfExists(file), -1); // before the packing's first year
}

// The copied time is read back in packed form, so 05:06:07 shows as 05:06:06.
void TestFileUtil::copyFileDate()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString source = tmp.filePath(u"report.txt"_s);
    const QString target = tmp.filePath(u"report.txt.tkcf"_s);
    QVERIFY(WriteFile(source));
    QVERIFY(WriteFile(target));
    QVERIFY(SetModified(source, QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7), Qt::LocalTime)));
    QVERIFY(CopyFileDate(source, target));
    QCOMPARE(FileAgeIfExists(target), Pack(2019, 3, 4, 5, 6, 6));
    QVERIFY(SameFileDate(source, target));

    QVERIFY(!CopyFileDate(tmp.filePath(u"missing"_s), target));
    QVERIFY(!CopyFileDate(source, tmp.filePath(u"missing"_s)));
    // A failed copy must not create the target just by trying to open it.
    QVERIFY(!QFileInfo::exists(tmp.filePath(u"missing"_s)));

    // A read-only target keeps its stamp.
    QVERIFY(SetModified(source, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::LocalTime)));
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The source was given a new date in 2020 before this, so a copy that went through would show
    // below; the target has to keep the 2019 one.
    QVERIFY(!CopyFileDate(source, target));
    QCOMPARE(FileAgeIfExists(target), Pack(2019, 3, 4, 5, 6, 6));
}

// Two stamps count as the same when they are equal, exactly one hour apart or exactly 24 hours
// apart, in either order for the hour. Two seconds, the smallest step of the packing, already make
// a difference.
void TestFileUtil::sameFileDateValue_data()
{
    QTest::addColumn<qint32>("a");
    QTest::addColumn<qint32>("b");
    QTest::addColumn<bool>("same");
    const qint32 base = Pack(2018, 6, 30, 10, 0, 0);
    QTest::newRow("equal") << base << base << true;
    QTest::newRow("one hour apart") << base << Pack(2018, 6, 30, 11, 0, 0) << true;
    QTest::newRow("one hour the other way") << Pack(2018, 6, 30, 11, 0, 0) << base << true;
    QTest::newRow("one hour and two seconds") << base << Pack(2018, 6, 30, 11, 0, 2) << false;
    QTest::newRow("two seconds") << base << Pack(2018, 6, 30, 10, 0, 2) << false;
    QTest::newRow("one minute") << base << Pack(2018, 6, 30, 10, 1, 0) << false;
    QTest::newRow("24 hours") << base << Pack(2018, 7, 1, 10, 0, 0) << true;
    QTest::newRow("25 hours") << base << Pack(2018, 7, 1, 11, 0, 0) << false;
    // The packed values cannot simply be subtracted. One hour within a day is 1 << 11 = 2048, but
    // from 23:30 on 30 June to 00:30 on 1 July the values differ by (3 << 16) - (23 << 11) =
    // 149504, so the dates must be unpacked first.
    QTest::newRow("hour across midnight")
        << Pack(2018, 6, 30, 23, 30, 0) << Pack(2018, 7, 1, 0, 30, 0) << true;
    QTest::newRow("no stamp") << qint32(-1) << base << false;
    QTest::newRow("no stamp second") << base << qint32(-1) << false;
    // Month 13 fits the four bits of its field, so packing succeeds, but it is no date; even two
    // identical values of this kind are not the same.
    QTest::newRow("impossible packed date")
        << Pack(2018, 13, 1, 0, 0, 0) << Pack(2018, 13, 1, 0, 0, 0) << false;
}

void TestFileUtil::sameFileDateValue()
{
    QFETCH(qint32, a);
    QFETCH(qint32, b);
    QFETCH(bool, same);
    QCOMPARE(SameFileDateValue(a, b), same);
}

void TestFileUtil::sameFileDate()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString a = tmp.filePath(u"a"_s);
    const QString b = tmp.filePath(u"b"_s);
    QVERIFY(WriteFile(a));
    QVERIFY(WriteFile(b));
    QVERIFY(SetModified(a, QDateTime(QDate(2021, 5, 6), QTime(7, 8, 10), Qt::LocalTime)));
    // The odd second is rounded down, 08:08:11 to 08:08:10, which makes the files exactly one hour
    // apart. One second more, as set below, makes it an hour and two seconds, and the match is
    // lost.
    QVERIFY(SetModified(b, QDateTime(QDate(2021, 5, 6), QTime(8, 8, 11), Qt::LocalTime)));
    QVERIFY(SameFileDate(a, b));
    QVERIFY(SetModified(b, QDateTime(QDate(2021, 5, 6), QTime(8, 8, 12), Qt::LocalTime)));
    QVERIFY(!SameFileDate(a, b));
    QVERIFY(!SameFileDate(a, tmp.filePath(u"missing"_s)));
}

void TestFileUtil::knownFolders()
{
    // Declared before anything is changed, so each variable gets its old value back even when a
    // check fails halfway.
    EnvGuard config("XDG_CONFIG_HOME"), dirs("XDG_CONFIG_DIRS"), home("HOME"), tmpdir("TMPDIR");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());

    qputenv("XDG_CONFIG_HOME", (tmp.path() + u"/cfg"_s).toLocal8Bit());
    QCOMPARE(SpecialFolder(CSIDL_LOCAL_APPDATA), tmp.path() + u"/cfg/"_s);
    QCOMPARE(AppDataFolder(false), tmp.path() + u"/cfg/"_s);
    QCOMPARE(DefaultAppDataFolder(), tmp.path() + u"/cfg/"_s);
    qputenv("XDG_CONFIG_HOME", (tmp.path() + u"/cfg/"_s).toLocal8Bit());
    QCOMPARE(AppDataFolder(false), tmp.path() + u"/cfg/"_s); // exactly one delimiter

    qputenv("HOME", (tmp.path() + u"/home"_s).toLocal8Bit());
    // Without XDG_CONFIG_HOME the folder is .config below HOME, which was pointed into the
    // temporary folder above so that the result does not depend on the user.
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(AppDataFolder(false), tmp.path() + u"/home/.config/"_s);
    qputenv("XDG_CONFIG_HOME", "relative/cfg"); // not absolute: ignored
    QCOMPARE(AppDataFolder(false), tmp.path() + u"/home/.config/"_s);

    qputenv("XDG_CONFIG_DIRS", "/opt/xdg:/etc/other");
    // The variable holds a list separated by colons, of which the first entry counts.
    QCOMPARE(SpecialFolder(CSIDL_COMMON_APPDATA), u"/opt/xdg/"_s);
    QCOMPARE(AppDataFolder(true), u"/opt/xdg/"_s);
    qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(AppDataFolder(true), u"/etc/xdg/"_s);

    // An id without a folder here gives an empty string, not some default folder.
    QCOMPARE(SpecialFolder(0x05), QString());

    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    // The expected path has its links resolved, because on some systems the temporary folder is
    // itself reached through a link.
    QCOMPARE(UserTempFolder(), QDir(tmp.path()).canonicalPath() + u'/');
}

// Creates main with a QCoreApplication, so no display is needed. The .moc file is included because
// the Q_OBJECT class is declared in a source file; the slots defined after it need only their
// declarations here.
QTEST_GUILESS_MAIN(TestFileUtil)
#include "tst_fileutil.moc"

void TestFileUtil::writeFileWhole_data()
{
    QTest::addColumn<qint64>("limit"); // bytes the disk takes before it is full; -1: no limit
    QTest::addColumn<bool>("earlier"); // an earlier file is there
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<bool>("written");
    // Has to equal the number of bytes that writeFileWhole writes, or the rows "exactly the bytes"
    // and "one byte short" would miss the edge.
    const qint64 size = 9495;
    for (const bool earlier : {true, false}) {
        for (const bool fresh : {false, true}) {
            const QByteArray tag = QByteArray(earlier ? "earlier file" : "no file") + (fresh ? ", fresh" : "");
            // Qt Test wants the type of each value to match its column exactly, hence the casts: a
            // plain -1 would be an int in a qint64 column.
            QTest::newRow(QByteArray(tag + ": room enough").constData()) << qint64(-1) << earlier << fresh << true;
            QTest::newRow(QByteArray(tag + ": room for exactly the bytes").constData()) << size << earlier << fresh << true;
            QTest::newRow(QByteArray(tag + ": disk full").constData()) << qint64(0) << earlier << fresh << false;
            // A write the system takes in part: the file must not be committed cut at 8 KB.
            QTest::newRow(QByteArray(tag + ": full after 8 KB").constData()) << qint64(8192) << earlier << fresh << false;
            // 9494 of 9495 bytes: a single missing byte must fail the whole write.
            QTest::newRow(QByteArray(tag + ": one byte short").constData()) << size - 1 << earlier << fresh << false;
        }
    }
}

// Either all bytes arrive or the folder looks as it did before. Whether the fresh option is set
// makes no difference to that, with or without an earlier file.
void TestFileUtil::writeFileWhole()
{
    QFETCH(qint64, limit);
    QFETCH(bool, earlier);
    QFETCH(bool, fresh);
    QFETCH(bool, written);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"SUMMARY.prn"_s);
    const QByteArray before = "the earlier summary\r\n";
    if (earlier)
        QVERIFY(WriteFile(path, before));
    const QByteArray bytes(9495, 'n');

    WriteLimitGuard guard;
    platform::SetWriteLimitForTesting(limit);
    WriteFileOptions options;
    options.fresh = fresh;
    const QString reason = WriteFileWhole(path, bytes, options);
    // Lifted right after the write, ahead of the checks; the guard covers any other way out.
    platform::SetWriteLimitForTesting(-1);

    QCOMPARE(reason, written ? QString() : NoSpace);
    // Three outcomes: the new bytes after success, the earlier content after a failure, or no file
    // at all if there was none.
    QCOMPARE(ReadAll(path), written ? bytes : earlier ? before : QByteArray("<missing>"));
    QCOMPARE(Entries(tmp.path()), (written || earlier) ? QStringList{u"SUMMARY.prn"_s} : QStringList());
}

// The first column is a key that tells the test which obstacle to build, the second the exact
// reason expected.
void TestFileUtil::writeFileWholeRefuses_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << u"file"_s << u"the file is read-only"_s;
    QTest::newRow("read-only folder") << u"folder"_s << u"the folder is read-only"_s;
    QTest::newRow("missing folder") << u"missing"_s << u"the folder does not exist"_s;
    QTest::newRow("no name") << u"none"_s << u"no file name"_s;
}

void TestFileUtil::writeFileWholeRefuses()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath(u"reports"_s);
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + u"/SUMMARY.prn"_s;
    QVERIFY(WriteFile(path, "earlier"));
    if (what == u"file"_s)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // A new name is used here, so that the write has to create an entry in the folder and the
    // folder's own permission decides.
    if (what == u"folder"_s) {
        path = folder + u"/new.ini"_s;
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    if (what == u"missing"_s)
        path = tmp.filePath(u"gone/SUMMARY.prn"_s);
    if (what == u"none"_s)
        path.clear();

    // Replacing a file by a rename needs write permission only on its folder, so a read-only file
    // has to be refused for its own sake.
    QCOMPARE(WriteFileWhole(path, "new"), reason);
    // The folder must be writable again before the temporary folder is removed, since its file
    // could not be deleted otherwise.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Whichever obstacle the row built, the earlier file keeps its content and stays the only
    // entry.
    QCOMPARE(ReadAll(folder + u"/SUMMARY.prn"_s), QByteArray("earlier"));
    QCOMPARE(Entries(folder), QStringList{u"SUMMARY.prn"_s});
    QCOMPARE(WriteFailureText(u"/r/SUMMARY.prn"_s, reason), u"Cannot write /r/SUMMARY.prn: "_s + reason);
}

// A replacement written as a new file would start with default permissions, so those of the old
// file have to be carried over. The write also runs with the sync option on.
void TestFileUtil::writeFileWholeKeepsPermissions()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"tallisk.ini"_s);
    QVERIFY(WriteFile(path, "[OPTIONS]\r\n"));
    // Qt reports the owner's rights a second time as rights of the current user. Both sets are
    // named, or the comparison below would fail for a file the user owns.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, own));
    WriteFileOptions options;
    options.sync = true;
    QCOMPARE(WriteFileWhole(path, "[OPTIONS]\r\nPath=/data\r\n", options), QString());
    QCOMPARE(QFile::permissions(path), own);
    QCOMPARE(ReadAll(path), QByteArray("[OPTIONS]\r\nPath=/data\r\n"));
}

// The same promise as in writeFileWhole, now on a file system that is really full and without the
// test limit.
void TestFileUtil::writeFileWholeOnFullDisk_data()
{
    QTest::addColumn<bool>("fresh");
    QTest::newRow("replacing") << false;
    QTest::newRow("fresh") << true;
}

void TestFileUtil::writeFileWholeOnFullDisk()
{
    QFETCH(bool, fresh);
    SmallDisk disk(64 * 1024);
    // Not every machine lets a test mount a disk; there the slot is skipped with the reason and
    // does not fail.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    const QString path = disk.filePath(u"SUMMARY.prn"_s);
    const QByteArray before(3000, 'e');
    // The earlier file has to be written before the disk is filled.
    if (!fresh)
        QVERIFY(WriteFile(path, before));
    QVERIFY(disk.fill());
    // Taken after filling, so the hidden filler file is in the list and only a leftover of the
    // write can change it.
    const QStringList entries = Entries(disk.path());

    WriteFileOptions options;
    options.fresh = fresh;
    QCOMPARE(WriteFileWhole(path, QByteArray(9495, 'n'), options), NoSpace);
    QCOMPARE(ReadAll(path), fresh ? QByteArray("<missing>") : before);
    QCOMPARE(Entries(disk.path()), entries);

    // Once there is room again the same write goes through.
    QVERIFY(QFile::remove(disk.filePath(u".filler"_s)));
    // 9495 bytes fit easily on a disk of 65536 once the filler is gone, which shows that the
    // failed attempt left nothing that blocks the next.
    QCOMPARE(WriteFileWhole(path, QByteArray(9495, 'n'), options), QString());
    QCOMPARE(ReadAll(path), QByteArray(9495, 'n'));
}

// The status of an entry itself: a link is an entry of its own, a name that is not there is
// missing, and a path through a file is no missing entry but an error.
void TestFileUtil::entryStatus()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(u"file"_s);
    QVERIFY(WriteFile(file, "12345"));
    // Set explicitly, as the default rights depend on the umask. These are read and write for the
    // owner and read for the group: octal 0640.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = tmp.filePath(u"link"_s);
    QVERIFY(QFile::link(file, link));

    platform::FileStatus status;
    QVERIFY(platform::QueryEntryStatus(file, status));
    QCOMPARE(status.kind, platform::FileKind::Regular);
    QCOMPARE(status.size, 5);
    QCOMPARE(status.permissions, 0640u);
    QCOMPARE(status.owner, platform::CurrentUserId());
    QVERIFY(platform::QueryEntryStatus(link, status));
    QCOMPARE(status.kind, platform::FileKind::Link);
    // The file's own status query follows the link.
    QVERIFY(platform::QueryFileStatus(link, status));
    QCOMPARE(status.kind, platform::FileKind::Regular);
    QCOMPARE(status.permissions, 0640u);

    // The call fails for an absent entry too, and the missing flag is what sets this case apart
    // from a real error; an error text is given in both.
    QVERIFY(!platform::QueryEntryStatus(tmp.filePath(u"none"_s), status));
    QVERIFY(status.missing);
    QVERIFY(!status.error.isEmpty());
    // The same status object was left with missing set by the call before, so this also shows that
    // each call sets the flag anew.
    QVERIFY(!platform::QueryEntryStatus(file + u"/below"_s, status));
    QVERIFY(!status.missing);
    QVERIFY(!status.error.isEmpty());

    // Two entries of one file system and mount tell the same mount, where the system tells one.
    const qint64 mount = platform::EntryMountId(tmp.path());
    QCOMPARE(platform::EntryMountId(file), mount);
    // With no entry to ask about, the answer is -1.
    QCOMPARE(platform::EntryMountId(tmp.filePath(u"none"_s)), -1);
}

// Folders made here must be closed to group and others from the start, and failures must come with
// a text.
void TestFileUtil::privateFolders()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString error;
    const QString folder = tmp.filePath(u"private"_s);
    QVERIFY(platform::MakePrivateFolder(folder, error));
    platform::FileStatus status;
    QVERIFY(platform::QueryEntryStatus(folder, status));
    QCOMPARE(status.kind, platform::FileKind::Folder);
    // The mask 077 picks the bits of group and others: 0700 leaves 0, while 0755 would leave 055.
    QCOMPARE(status.permissions & 077u, 0u);
    // One that is there already is no failure.
    QVERIFY(platform::MakePrivateFolder(folder, error));
    // Only the last folder is created; a missing parent is an error.
    QVERIFY(!platform::MakePrivateFolder(tmp.filePath(u"none/private"_s), error));
    QVERIFY(!error.isEmpty());

    // The six X are replaced in place, so the result is as long as the pattern and keeps its
    // beginning, and two calls with one pattern give two folders.
    const QString pattern = tmp.filePath(u"run-XXXXXX"_s);
    const QString first = platform::MakeUniqueFolder(pattern, error);
    const QString second = platform::MakeUniqueFolder(pattern, error);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    QVERIFY(first.startsWith(tmp.filePath(u"run-"_s)));
    QCOMPARE(first.size(), pattern.size());
    QVERIFY(platform::QueryEntryStatus(first, status));
    QCOMPARE(status.kind, platform::FileKind::Folder);
    QCOMPARE(status.permissions & 077u, 0u);
    // The failure above already left a text here, so it is cleared to make sure the next one comes
    // from the call below.
    error.clear();
    QCOMPARE(platform::MakeUniqueFolder(tmp.filePath(u"none/run-XXXXXX"_s), error), QString());
    QVERIFY(!error.isEmpty());
}

void TestFileUtil::processes()
{
    const qint64 self = QCoreApplication::applicationPid();
    QVERIFY(platform::ProcessExists(self));
    // The start of a process stays what it was.
    const qint64 start = platform::ProcessStartTicks(self);
    QCOMPARE(platform::ProcessStartTicks(self), start);
    // Where /proc offers the start time it must be found; elsewhere a negative answer is accepted,
    // as long as it stays the same.
    if (QFileInfo::exists(u"/proc/self/stat"_s))
        QVERIFY(start >= 0);
    // Process ids stop far below this one.
    QVERIFY(!platform::ProcessExists(0x7ffffff0));
    // 0x7ffffff0 is 2147483632, still positive in 32 bits; a negative id would mean a process
    // group to some system calls.
    QCOMPARE(platform::ProcessStartTicks(0x7ffffff0), -1);
}
