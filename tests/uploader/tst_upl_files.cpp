// File searches, the private scratch folder and ZIP extraction into it.
#include "filesearch.h"
#include "knownfolders.h"
#include "rinexheader.h"
#include "scratchfolder.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

struct Entry {
    QByteArray name;
    QByteArray content;
    bool symlink = false;
    bool store = false;
};

// Builds an archive with libzip; symlink entries carry S_IFLNK in their Unix attributes.
bool MakeZip(const QString &path, const QList<Entry> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const Entry &e : entries) {
        zip_int64_t index = -1;
        if (e.name.endsWith('/')) {
            index = zip_dir_add(z, e.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies nothing until close, so the buffer must live on: let libzip free a copy.
            // An empty entry gets no buffer at all, as libzip never frees a zero-length one.
            void *copy = nullptr;
            if (!e.content.isEmpty()) {
                copy = malloc(size_t(e.content.size()));
                memcpy(copy, e.content.constData(), size_t(e.content.size()));
            }
            zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(e.content.size()), 1);
            if (src) {
                index = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(src);
            } else {
                free(copy);
            }
        }
        if (index < 0) {
            zip_discard(z);
            return false;
        }
        if (e.store)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        const zip_uint32_t mode = e.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    return zip_close(z) == 0;
}

QStringList Items(const QString &list)
{
    QStringList items = list.split(QLatin1Char(';'));
    items.sort();
    return items;
}

bool Touch(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    return WriteAll(path, content);
}

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

} // namespace

class TestUplFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileMask_data();
    void fileMask();
    void findMatchingFiles_data();
    void findMatchingFiles();
    void findMatchingFilesEmptySubResults();
    void findMatchingFilesRelative();
    void findMatchingFilesLogsMatches();
    void listFolderFiles();
    void tempFolderPath();
    void scratchFolderCreatedPrivate();
    void scratchFolderRefused_data();
    void scratchFolderRefused();
    void scratchFolderOtherOwner();
    void emptyScratchFolder();
    void extractEntries_data();
    void extractEntries();
    void extractDoesNotWriteThroughLink();
    void repeatedNameListedOnce();
    void extractErrors_data();
    void extractErrors();
    void prepareItemFiles_data();
    void prepareItemFiles();
    void prepareItemWithUnfitScratchFolder();
    void zippedObservationFiles_data();
    void zippedObservationFiles();

private:
    QTemporaryDir m_tmp;
    QString m_tree; // search tree, ends with "/"
};

void TestUplFiles::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_tree = m_tmp.filePath(QStringLiteral("tree")) + QLatin1Char('/');
    QVERIFY(Touch(m_tree + u"a.18o"_qs));
    QVERIFY(Touch(m_tree + u"B.18O"_qs));
    QVERIFY(Touch(m_tree + u"c.19o"_qs));
    QVERIFY(Touch(m_tree + u".hidden.18o"_qs));
    QVERIFY(QDir().mkpath(m_tree + u"x.18o"_qs)); // a folder named like a match
    QVERIFY(Touch(m_tree + u"sub/d.18o"_qs));
    QVERIFY(Touch(m_tree + u"sub/g.txt"_qs));
    QVERIFY(Touch(m_tree + u"sub/deeper/e.18o"_qs));
    QVERIFY(Touch(m_tree + u".dot/f.18o"_qs));
    QVERIFY(QDir().mkpath(m_tree + u"nomatch/empty"_qs));
    // A link back up the tree must not be followed.
    QVERIFY(QFile::link(m_tree, m_tree + u"sub/loop"_qs));
}

void TestUplFiles::fileMask_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("match");
    QTest::newRow("star_extension") << u"a.18o"_qs << u"*.18o"_qs << true;
    QTest::newRow("case_ignored") << u"SITE2480.18O"_qs << u"site*.18o"_qs << true;
    QTest::newRow("question_one_char") << u"abc.18o"_qs << u"a?c.18o"_qs << true;
    QTest::newRow("question_needs_a_char") << u"ac.18o"_qs << u"a?c.18o"_qs << false;
    QTest::newRow("extension_differs") << u"a.18o"_qs << u"*.18"_qs << false;
    QTest::newRow("star_matches_empty") << u".18o"_qs << u"*.18o"_qs << true;
    QTest::newRow("two_stars_backtrack") << u"aXbYbZc"_qs << u"a*b*c"_qs << true;
    QTest::newRow("two_stars_no_match") << u"aXbYb"_qs << u"a*b*c"_qs << false;
    QTest::newRow("plain_name") << u"abc"_qs << u"ABC"_qs << true;
    QTest::newRow("plain_name_longer") << u"abcd"_qs << u"abc"_qs << false;
    QTest::newRow("star_dot_star_needs_dot") << u"abc"_qs << u"*.*"_qs << false;
    QTest::newRow("lone_star") << u"anything.at.all"_qs << u"*"_qs << true;
}

void TestUplFiles::fileMask()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, match);
    QCOMPARE(MatchesFileMask(name, mask), match);
}

void TestUplFiles::findMatchingFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("expected"); // relative to the tree; empty items left out
    QTest::newRow("flat_case_ignored_folders_not_results")
        << u"*.18o"_qs << false << QStringList({u".hidden.18o"_qs, u"B.18O"_qs, u"a.18o"_qs});
    // .dot is not entered and the link back up the tree is not followed.
    QTest::newRow("recursive")
        << u"*.18o"_qs << true
        << QStringList({u".hidden.18o"_qs, u"B.18O"_qs, u"a.18o"_qs, u"sub/d.18o"_qs, u"sub/deeper/e.18o"_qs});
    QTest::newRow("question_mark") << u"?.19o"_qs << false << QStringList({u"c.19o"_qs});
    QTest::newRow("no_match_flat") << u"*.20o"_qs << false << QStringList();
    QTest::newRow("missing_folder") << u"missing/*.18o"_qs << true << QStringList();
    QTest::newRow("plain_name") << u"c.19o"_qs << false << QStringList({u"c.19o"_qs});
    QTest::newRow("subfolder_pattern_recursive") << u"sub/*.18O"_qs << true
                                                 << QStringList({u"sub/d.18o"_qs, u"sub/deeper/e.18o"_qs});
}

void TestUplFiles::findMatchingFiles()
{
    QFETCH(QString, pattern);
    QFETCH(bool, recurse);
    QFETCH(QStringList, expected);
    RecordingReporter rec;
    const QString result = FindMatchingFiles(m_tree + pattern, recurse, rec.reporter());
    QStringList want;
    for (const QString &e : expected)
        want << m_tree + e;
    want.sort();
    QStringList got = Items(result);
    // Empty sub-results are appended as empty items; where they land depends on listing order.
    got.removeAll(QString());
    QCOMPARE(got, want);
    if (want.isEmpty())
        QCOMPARE(result, QString());
}

void TestUplFiles::findMatchingFilesEmptySubResults()
{
    // One match in a subfolder, after which an empty subfolder's result still adds a separator:
    // whatever the listing order, only an empty result at the very front can vanish.
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(Touch(root + u"s1/m.18o"_qs));
    QVERIFY(QDir().mkpath(root + u"s2"_qs));
    RecordingReporter rec;
    const QString result = FindMatchingFiles(root + u"*.18o"_qs, true, rec.reporter());
    QVERIFY2(result == root + u"s1/m.18o;"_qs || result == root + u"s1/m.18o"_qs, qPrintable(result));
    QDir d(root);
    const QStringList order = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    QCOMPARE(result.endsWith(QLatin1Char(';')), order.indexOf(u"s1"_qs) < order.indexOf(u"s2"_qs));
}

void TestUplFiles::findMatchingFilesRelative()
{
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_tree));
    RecordingReporter rec;
    const QString result = FindMatchingFiles(u"*.19O"_qs, false, rec.reporter());
    QDir::setCurrent(saved);
    QCOMPARE(result, u"c.19o"_qs);
    QCOMPARE(rec.debugs, QStringList({u"  file: 'c.19o'"_qs}));
}

void TestUplFiles::findMatchingFilesLogsMatches()
{
    RecordingReporter rec;
    const QString result = FindMatchingFiles(m_tree + u"sub/*.18o"_qs, false, rec.reporter());
    QCOMPARE(result, m_tree + u"sub/d.18o"_qs);
    QCOMPARE(rec.debugs, QStringList({u"  file: '"_qs + m_tree + u"sub/d.18o'"_qs}));
    QVERIFY(rec.logs.isEmpty());
}

void TestUplFiles::listFolderFiles()
{
    const QString folder = m_tmp.filePath(u"list"_qs) + QLatin1Char('/');
    QVERIFY(Touch(folder + u"one.18o"_qs));
    QVERIFY(Touch(folder + u"TWO.zip"_qs));
    QVERIFY(Touch(folder + u".hidden"_qs));
    QVERIFY(Touch(folder + u"sub/three.18o"_qs));
    QVERIFY(QFile::link(folder + u"sub"_qs, folder + u"folderlink"_qs));
    QCOMPARE(Items(ListFolderFiles(folder)), QStringList({folder + u"TWO.zip"_qs, folder + u"one.18o"_qs}));
    QCOMPARE(ListFolderFiles(m_tmp.filePath(u"no-such"_qs) + QLatin1Char('/')), QString());
    QCOMPARE(ListFolderFiles(QString()), QString());
}

void TestUplFiles::tempFolderPath()
{
    const QString path = TempFolderPath();
    QCOMPARE(path, UserTempFolder() + u"Quorvel-"_qs + LoginName() + u"/"_qs);
    QVERIFY(!LoginName().isEmpty());
    // The tests run with their own TMPDIR.
    QVERIFY2(path.startsWith(QDir(qEnvironmentVariable("TMPDIR")).absolutePath() + QLatin1Char('/')) ||
                 qEnvironmentVariableIsEmpty("TMPDIR"),
             qPrintable(path));
    // The real scratch folder is made private on first use.
    QString why;
    QVERIFY2(EnsureScratchFolder(path, why), qPrintable(why));
    QCOMPARE(int(ModeOf(path.chopped(1)) & 07777), 0700);
}

void TestUplFiles::scratchFolderCreatedPrivate()
{
    const QString folder = m_tmp.filePath(u"fresh/Quorvel-x"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY2(EnsureScratchFolder(folder, why), qPrintable(why));
    QVERIFY(why.isEmpty());
    const mode_t mode = ModeOf(folder.chopped(1));
    QVERIFY(S_ISDIR(mode));
    QCOMPARE(int(mode & 0777), 0700);
    // Checking again leaves it as it is.
    QVERIFY(EnsureScratchFolder(folder, why));
}

void TestUplFiles::scratchFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("link_planted_to_a_folder") << u"link"_qs << u"is a link, not a folder."_qs;
    QTest::newRow("dangling_link") << u"dangling"_qs << u"is a link, not a folder."_qs;
    QTest::newRow("plain_file_in_its_place") << u"file"_qs << u"is not a folder."_qs;
    QTest::newRow("open_to_others") << u"mode"_qs << u"is open to other users (mode 0755)."_qs;
}

void TestUplFiles::scratchFolderRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString base = m_tmp.filePath(u"refused-"_qs + kind);
    const QString victim = base + u"-victim/"_qs;
    QVERIFY(Touch(victim + u"precious.txt"_qs));
    const QString scratch = base + u"/Quorvel-u"_qs;
    QVERIFY(QDir().mkpath(base));
    if (kind == u"link"_qs)
        QVERIFY(QFile::link(victim, scratch));
    else if (kind == u"dangling"_qs)
        QVERIFY(QFile::link(base + u"/nowhere"_qs, scratch));
    else if (kind == u"file"_qs)
        QVERIFY(Touch(scratch));
    else {
        QVERIFY(Touch(scratch + u"/inside.18o"_qs));
        QVERIFY(::chmod(QFile::encodeName(scratch).constData(), 0755) == 0);
    }
    QString reason;
    QVERIFY(!EnsureScratchFolder(scratch + QLatin1Char('/'), reason));
    QCOMPARE(reason, u"Temp folder '"_qs + scratch + u"/' "_qs + why);
    QVERIFY(!EmptyScratchFolder(scratch + QLatin1Char('/'), reason));
    // Nothing was deleted, neither behind the link nor inside the open folder.
    QVERIFY(QFile::exists(victim + u"precious.txt"_qs));
    if (kind == u"mode"_qs)
        QVERIFY(QFile::exists(scratch + u"/inside.18o"_qs));
    if (kind == u"dangling"_qs)
        QVERIFY(!QFileInfo::exists(base + u"/nowhere"_qs)); // not created through the link
}

void TestUplFiles::scratchFolderOtherOwner()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    const QString scratch = m_tmp.filePath(u"owned/Quorvel-u"_qs);
    QVERIFY(QDir().mkpath(scratch));
    QVERIFY(::chmod(QFile::encodeName(scratch).constData(), 0700) == 0);
    QVERIFY(::chown(QFile::encodeName(scratch).constData(), 65534, 65534) == 0);
    QString why;
    QVERIFY(!EnsureScratchFolder(scratch + QLatin1Char('/'), why));
    QCOMPARE(why, u"Temp folder '"_qs + scratch + u"/' belongs to another user (uid 65534)."_qs);
}

void TestUplFiles::emptyScratchFolder()
{
    const QString scratch = m_tmp.filePath(u"empty/Quorvel-u"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY(EnsureScratchFolder(scratch, why));
    QVERIFY(Touch(scratch + u"a.18o"_qs));
    QVERIFY(Touch(scratch + u"a.html"_qs));
    QVERIFY(Touch(scratch + u"sub/b.18o"_qs));
    QVERIFY(EmptyScratchFolder(scratch, why));
    QVERIFY(!QFile::exists(scratch + u"a.18o"_qs));
    QVERIFY(!QFile::exists(scratch + u"a.html"_qs));
    QVERIFY(!QFile::exists(scratch + u"sub/b.18o"_qs));
    QVERIFY(QFileInfo(scratch + u"sub"_qs).isDir()); // folders stay
}

void TestUplFiles::extractEntries_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QStringList>("files");   // name=content of what lands in the folder, sorted
    QTest::addColumn<QStringList>("refused"); // entry names refused, in archive order
    QTest::newRow("plain_entries") << QList<Entry>{{"a.18o", "alpha"}, {"b.19o", "beta"}}
                                   << QStringList({u"a.18o=alpha"_qs, u"b.19o=beta"_qs}) << QStringList();
    QTest::newRow("nested_entry_by_base_name")
        << QList<Entry>{{"site/", ""}, {"site/day1/c.18o", "gamma"}}
        << QStringList({u"c.18o=gamma"_qs}) << QStringList();
    QTest::newRow("climbing_entry_refused")
        << QList<Entry>{{"../evil.18o", "evil"}, {"ok.18o", "ok"}} << QStringList({u"ok.18o=ok"_qs})
        << QStringList({u"../evil.18o"_qs});
    QTest::newRow("climbing_in_the_middle_refused")
        << QList<Entry>{{"a/../../evil.18o", "evil"}} << QStringList() << QStringList({u"a/../../evil.18o"_qs});
    QTest::newRow("backslash_climbing_refused")
        << QList<Entry>{{"..\\evil.18o", "evil"}} << QStringList() << QStringList({u"..\\evil.18o"_qs});
    QTest::newRow("absolute_entry_refused")
        << QList<Entry>{{"/abs.18o", "abs"}, {"C:\\obs\\drive.18o", "drive"}} << QStringList()
        << QStringList({u"/abs.18o"_qs, u"C:\\obs\\drive.18o"_qs});
    QTest::newRow("symlink_entry_refused")
        << QList<Entry>{{"link.18o", "/etc/passwd", true}, {"real.18o", "real"}}
        << QStringList({u"real.18o=real"_qs}) << QStringList({u"link.18o"_qs});
    QTest::newRow("dots_inside_a_name_are_fine")
        << QList<Entry>{{"site..2.18o", "dots"}} << QStringList({u"site..2.18o=dots"_qs}) << QStringList();
}

void TestUplFiles::extractEntries()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QStringList, files);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"in.zip"_qs);
    QVERIFY(MakeZip(archive, entries));
    const QString folder = dir.filePath(u"out/Quorvel-t"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY(EnsureScratchFolder(folder, why));

    RecordingReporter rec;
    const ExtractOutcome outcome = ExtractZipArchive(archive, folder, rec.reporter());
    QStringList got;
    const QDir out(folder);
    for (const QString &name : out.entryList(QDir::Files | QDir::Hidden | QDir::System))
        got << name + QLatin1Char('=') + QString::fromUtf8(ReadAll(folder + name));
    got.sort();
    QCOMPARE(got, files);
    QCOMPARE(outcome.extracted.size(), files.size());
    QCOMPARE(outcome.refused.size(), refused.size());
    QCOMPARE(rec.logs, outcome.refused);
    for (int i = 0; i < refused.size(); ++i) {
        QVERIFY2(rec.logs.at(i).startsWith(u"!!! Archive entry '"_qs + refused.at(i) + u"' in "_qs + archive
                                           + u" not extracted: "_qs),
                 qPrintable(rec.logs.at(i)));
    }
    // Nothing escaped the folder.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"out/evil.18o"_qs)));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"evil.18o"_qs)));
    for (const QFileInfo &fi : out.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        QVERIFY2(!fi.isSymLink() && !fi.isDir(), qPrintable(fi.fileName()));
}

void TestUplFiles::extractDoesNotWriteThroughLink()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"in.zip"_qs);
    QVERIFY(MakeZip(archive, {{".profile", "owned"}}));
    const QString folder = dir.filePath(u"out"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY(EnsureScratchFolder(folder, why));
    const QString victim = dir.filePath(u"victim.txt"_qs);
    QVERIFY(WriteAll(victim, "safe"));
    // Emptying skips dot files, so a link left under such a name must not be written through.
    QVERIFY(QFile::link(victim, folder + u".profile"_qs));
    RecordingReporter rec;
    const ExtractOutcome outcome = ExtractZipArchive(archive, folder, rec.reporter());
    QCOMPARE(ReadAll(victim), QByteArray("safe"));
    QVERIFY(outcome.extracted.isEmpty());
    QCOMPARE(rec.logs.size(), 1);
    QVERIFY(rec.logs.at(0).contains(u"a link is in the way"_qs));
}

void TestUplFiles::repeatedNameListedOnce()
{
    // Stored folders are dropped, so two entries may share a base name: the later one replaces
    // the file, which is then one file to check and submit, not two.
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"repeat.zip"_qs);
    QVERIFY(MakeZip(archive, {{"a/x.18o", "first", false, true}, {"b/x.18o", "second", false, true}}));
    const QString folder = dir.filePath(u"out"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY(EnsureScratchFolder(folder, why));
    RecordingReporter rec;
    const ExtractOutcome outcome = ExtractZipArchive(archive, folder, rec.reporter());
    QCOMPARE(outcome.extracted, QStringList{folder + u"x.18o"_qs});
    QCOMPARE(ReadAll(folder + u"x.18o"_qs), QByteArray("second"));
}

void TestUplFiles::extractErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");     // start of the one "!!! " line ({A} is the archive)
    QTest::addColumn<QStringList>("files"); // what was still extracted
    QTest::newRow("not_an_archive") << u"garbage"_qs << u"!!! Archive {A} cannot be opened: "_qs << QStringList();
    // The damaged entry lies between two good ones: those are still extracted.
    QTest::newRow("damaged_entry_crc") << u"crc"_qs
                                       << u"!!! Archive entry 'bad.18o' in {A} cannot be extracted: "_qs
                                       << QStringList({u"after.18o"_qs, u"before.18o"_qs});
    // A damaged entry of a base name already extracted takes that file with it: it must not stay
    // listed as extracted.
    QTest::newRow("damaged_repeat_of_an_extracted_name")
        << u"repeat"_qs << u"!!! Archive entry 'b/bad.18o' in {A} cannot be extracted: "_qs
        << QStringList({u"after.18o"_qs, u"before.18o"_qs});
}

void TestUplFiles::extractErrors()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"bad.zip"_qs);
    if (kind == u"garbage"_qs) {
        QVERIFY(WriteAll(archive, QByteArray(4000, 'z')));
    } else if (kind == u"repeat"_qs) {
        QVERIFY(MakeZip(archive, {{"before.18o", "first", false, true},
                                  {"a/bad.18o", "good data", false, true},
                                  {"b/bad.18o", "CORRUPTME-PLEASE", false, true},
                                  {"after.18o", "last", false, true}}));
    } else {
        QVERIFY(MakeZip(archive, {{"before.18o", "first", false, true},
                                  {"bad.18o", "CORRUPTME-PLEASE", false, true},
                                  {"after.18o", "last", false, true}}));
    }
    if (kind != u"garbage"_qs) {
        QByteArray bytes = ReadAll(archive);
        const qsizetype at = bytes.indexOf("CORRUPTME");
        QVERIFY(at >= 0);
        bytes[at] = 'X';
        QVERIFY(WriteAll(archive, bytes));
    }
    const QString folder = dir.filePath(u"out"_qs) + QLatin1Char('/');
    QString why;
    QVERIFY(EnsureScratchFolder(folder, why));
    RecordingReporter rec;
    const ExtractOutcome outcome = ExtractZipArchive(archive, folder, rec.reporter());
    QCOMPARE(outcome.damaged.size(), 1);
    QCOMPARE(rec.logs, outcome.damaged);
    const QString expected = QString(line).replace(u"{A}"_qs, archive);
    QVERIFY2(outcome.damaged.at(0).startsWith(expected), qPrintable(outcome.damaged.at(0)));
    // libzip's own reason follows the colon, then what was skipped.
    const QString rest = outcome.damaged.at(0).mid(expected.size());
    QVERIFY2(rest.endsWith(u" skipped."_qs), qPrintable(rest));
    QVERIFY2(!rest.left(rest.lastIndexOf(u". "_qs)).trimmed().isEmpty(), qPrintable(rest));
    QStringList got = QDir(folder).entryList(QDir::Files);
    got.sort();
    QCOMPARE(got, files);
    QStringList listed;
    for (const QString &f : outcome.extracted)
        listed << QFileInfo(f).fileName();
    listed.sort();
    QCOMPARE(listed, files);
    // A damaged entry leaves no partial file behind.
    QVERIFY(!QFile::exists(folder + u"bad.18o"_qs));
}

void TestUplFiles::prepareItemFiles_data()
{
    QTest::addColumn<QString>("item");      // relative to the case folder; "" stays empty
    QTest::addColumn<QStringList>("files"); // base names of the files given, sorted
    QTest::addColumn<bool>("inScratch");    // the files lie in the scratch folder
    QTest::addColumn<QString>("log");       // the one log line; %1 is the item
    QTest::newRow("plain_file_item_unchanged") << u"obs.18o"_qs << QStringList({u"obs.18o"_qs}) << false << QString();
    QTest::newRow("zip_item_extracted") << u"two.zip"_qs << QStringList({u"p.18o"_qs, u"q.18o"_qs}) << true
                                        << QString();
    QTest::newRow("upper_case_ZIP_is_an_archive") << u"TWO.ZIP"_qs << QStringList({u"p.18o"_qs, u"q.18o"_qs}) << true
                                                  << QString();
    QTest::newRow("missing_zip_is_named") << u"absent.zip"_qs << QStringList({QString()}) << true
                                          << u" File '%1' does not exist! File skipped."_qs;
    QTest::newRow("zip_without_a_file_is_named") << u"folders.zip"_qs << QStringList({QString()}) << true
                                                 << u"ERROR no observation file in archive %1"_qs;
    QTest::newRow("empty_item") << QString() << QStringList({QString()}) << false << QString();
}

void TestUplFiles::prepareItemFiles()
{
    QFETCH(QString, item);
    QFETCH(QStringList, files);
    QFETCH(bool, inScratch);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QVERIFY(MakeZip(base + u"two.zip"_qs, {{"p.18o", "p"}, {"deep/q.18o", "q"}}));
    QVERIFY(QFile::copy(base + u"two.zip"_qs, base + u"TWO.ZIP"_qs));
    QVERIFY(MakeZip(base + u"folders.zip"_qs, {{"deep/", ""}}));
    QVERIFY(WriteAll(base + u"obs.18o"_qs, "obs"));
    const QString scratch = base + u"Quorvel-t/"_qs;
    QString why;
    QVERIFY(EnsureScratchFolder(scratch, why));
    // Left over from the item before: must be gone.
    QVERIFY(Touch(scratch + u"old.18o"_qs));
    QVERIFY(Touch(scratch + u"old.html"_qs));

    RecordingReporter rec;
    const QString fullItem = item.isEmpty() ? QString() : base + item;
    const QString result = PrepareItemFiles(fullItem, scratch, rec.reporter());
    QStringList names;
    for (const QString &f : result.split(QLatin1Char(';'))) {
        if (!f.isEmpty())
            QCOMPARE(QFileInfo(f).path() + QLatin1Char('/'), inScratch ? scratch : base);
        names << QFileInfo(f).fileName();
    }
    names.sort();
    QCOMPARE(names, files);
    QFETCH(QString, log);
    QCOMPARE(rec.logs, log.isEmpty() ? QStringList() : QStringList({log.arg(fullItem)}));
    QVERIFY(!QFile::exists(scratch + u"old.18o"_qs));
    QVERIFY(!QFile::exists(scratch + u"old.html"_qs));
}

void TestUplFiles::prepareItemWithUnfitScratchFolder()
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QVERIFY(Touch(base + u"victim/keep.18o"_qs));
    QVERIFY(QFile::link(base + u"victim"_qs, base + u"Quorvel-t"_qs));
    QVERIFY(MakeZip(base + u"a.zip"_qs, {{"x.18o", "x"}}));
    RecordingReporter rec;
    const QString item = base + u"a.zip"_qs;
    QCOMPARE(PrepareItemFiles(item, base + u"Quorvel-t/"_qs, rec.reporter()), QString());
    QCOMPARE(rec.logs, QStringList({u"!!! Temp folder '"_qs + base + u"Quorvel-t/' is a link, not a folder. Item '"_qs
                                    + item + u"' skipped."_qs}));
    QVERIFY(QFile::exists(base + u"victim/keep.18o"_qs));
    QVERIFY(!QFile::exists(base + u"victim/x.18o"_qs));
}

void TestUplFiles::zippedObservationFiles_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("antenna");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Named after the file it holds plus ".zip"; no TIME OF LAST OBS, so the epochs are read.
    QTest::newRow("rinex2_obs_zip") << u"cnty1830.24o.zip"_qs << u"cnty1830.24o"_qs << u"TRM59800.00     SCIS"_qs
                                    << u"2024-07-01 13:30:00.000"_qs << u"2024-07-01 15:45:30.000"_qs;
    // A long version 3 name; both times in the header.
    QTest::newRow("rinex3_long_name_zip") << u"PRDN00USA_R_20220680000_01D_30S_MO.zip"_qs
                                          << u"PRDN00USA_R_20220680000_01D_30S_MO.rnx"_qs << u"LEIAR25.R3      LEIT"_qs
                                          << u"2022-03-09 00:00:00.000"_qs << u"2022-03-09 23:59:30.000"_qs;
}

void TestUplFiles::zippedObservationFiles()
{
    QFETCH(QString, archive);
    QFETCH(QString, inner);
    QFETCH(QString, antenna);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QTemporaryDir dir;
    const QString scratch = dir.path() + u"/Quorvel-t/"_qs;
    RecordingReporter rec;
    const QString files = PrepareItemFiles(QStringLiteral(TEST_DATA_DIR "/uploader/") + archive, scratch, rec.reporter());
    QCOMPARE(files, scratch + inner);
    const RinexHeaderInfo info = ReadRinexHeader(files, rec.reporter());
    QVERIFY(info.result);
    QCOMPARE(info.antennaType, antenna);
    QVERIFY2(qAbs(info.firstObs - Dt(first)) < 1e-9, qPrintable(QString::number(info.firstObs, 'f', 9)));
    QVERIFY2(qAbs(info.lastObs - Dt(last)) < 1e-9, qPrintable(QString::number(info.lastObs, 'f', 9)));
    QVERIFY(rec.logs.isEmpty());
}

QTEST_GUILESS_MAIN(TestUplFiles)
#include "tst_upl_files.moc"
