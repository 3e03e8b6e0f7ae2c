// File searches, the run's private scratch folder (and the clearing of those left behind) and ZIP
// extraction into it, bombs among the archives.
#include "filesearch.h"
#include "knownfolders.h"
#include "rinexheader.h"
#include "scratchfolder.h"
#include "testutil.h"
#include "../support/zipbomb.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/time.h>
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

// A header line: `body` in columns 1-60, the label from 61.
QByteArray L(const char *body, const char *label)
{
    return QByteArray(body).leftJustified(60, ' ', true) + label + '\n';
}

// A small observation file that passes the header check (both times in its header), or, without
// the antenna line, one that does not.
QByteArray Rinex(const char *marker = "SITE", bool antenna = true)
{
    return L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
           + L(marker, "MARKER NAME")
           + (antenna ? L("1234                TRM59800.80     SCIT", "ANT # / TYPE") : QByteArray())
           + L("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
           + L("  2018     9    17     3     0    0.0000000     GPS", "TIME OF LAST OBS")
           + L("", "END OF HEADER");
}

// Everything in `folder` but the owner file of a run, sorted.
QStringList FolderContent(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(ScratchOwnerFileName());
    names.sort();
    return names;
}

// Sets the last change of `path` (not followed when a link) to `hours` ago.
bool SetAge(const QString &path, int hours)
{
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - hours * 3600;
    times[0].tv_usec = times[1].tv_usec = 0;
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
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
    void runScratchFolder();
    void runScratchFolderCannotBeMade();
    void staleScratchFolders_data();
    void staleScratchFolders();
    void staleFolderStaysOnItsFileSystem();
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
    void zipBombsNeverUnpacked_data();
    void zipBombsNeverUnpacked();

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

void TestUplFiles::runScratchFolder()
{
    const QString victim = m_tmp.filePath(u"run-victim/keep.txt"_qs);
    QVERIFY(Touch(victim));
    QString kept;
    {
        RunScratchFolder run;
        QVERIFY2(run.isValid(), qPrintable(run.error()));
        kept = run.path();
        // Below the user's temporary folder (the tests run with their own TMPDIR), named for the
        // user, with mkdtemp's six characters; private, and fit for the batch's checks.
        const QString prefix = UserTempFolder() + ScratchFolderPrefix();
        QVERIFY2(kept.startsWith(prefix) && kept.size() == prefix.size() + 7 && kept.endsWith(u'/'),
                 qPrintable(kept));
        QVERIFY(ScratchFolderPrefix().startsWith(u"Quorvel-"_qs + LoginName() + u'-'));
        QCOMPARE(int(ModeOf(kept.chopped(1)) & 07777), 0700);
        QString why;
        QVERIFY2(EnsureScratchFolder(kept, why), qPrintable(why));
        // The owner file names this process; emptying before an item leaves it.
        QCOMPARE(ReadAll(kept + ScratchOwnerFileName()).split(' ').value(0), QByteArray::number(::getpid()));
        QVERIFY(Touch(kept + u"a.18o"_qs));
        QVERIFY(EmptyScratchFolder(kept, why));
        QVERIFY(QFile::exists(kept + ScratchOwnerFileName()));
        // A second run at the same time gets a folder of its own.
        RunScratchFolder other;
        QVERIFY(other.isValid());
        QVERIFY(other.path() != kept);
        // What a run leaves in it goes with it, links too, but never what they point at.
        QVERIFY(Touch(kept + u"x.18o"_qs));
        QVERIFY(Touch(kept + u"deep/er/y.html"_qs));
        QVERIFY(QFile::link(QFileInfo(victim).path(), kept + u"outside"_qs));
        QVERIFY(QFile::link(victim, kept + u"deep/file-link"_qs));
    }
    QVERIFY(!QFileInfo::exists(kept.chopped(1)));
    QCOMPARE(ReadAll(victim), QByteArray("x"));
}

void TestUplFiles::runScratchFolderCannotBeMade()
{
    // A file where the temporary folder should be: nothing can be made below it.
    const QString parent = m_tmp.filePath(u"not-a-folder"_qs);
    QVERIFY(Touch(parent));
    RunScratchFolder run(parent);
    QVERIFY(!run.isValid());
    QCOMPARE(run.path(), QString());
    QVERIFY2(run.error().startsWith(u"Temp folder '"_qs + parent + u'/' + ScratchFolderPrefix()
                                    + u"XXXXXX' cannot be created: "_qs),
             qPrintable(run.error()));
    QVERIFY(run.remove());
}

// A run killed with -9 leaves its folder behind: a later run removes it once it is a day old and
// its owner is gone, and nothing else.
void TestUplFiles::staleScratchFolders_data()
{
    QTest::addColumn<QString>("name");  // "{P}" is ScratchFolderPrefix()
    QTest::addColumn<QString>("kind");  // folder, link (to a folder outside), file
    QTest::addColumn<QString>("owner"); // dead, live, reused (a live id of another start), none, garbage
    QTest::addColumn<int>("hours");     // since its last change
    QTest::addColumn<bool>("removed");
    QTest::newRow("old_and_its_owner_dead") << "{P}aB3xY9"
                                            << "folder"
                                            << "dead" << 25 << true;
    QTest::newRow("old_without_an_owner_file") << "{P}aB3xY9"
                                               << "folder"
                                               << "none" << 48 << true;
    QTest::newRow("old_with_an_unreadable_owner_file") << "{P}aB3xY9"
                                                       << "folder"
                                                       << "garbage" << 48 << true;
    QTest::newRow("old_and_its_id_now_another_process") << "{P}aB3xY9"
                                                        << "folder"
                                                        << "reused" << 48 << true;
    QTest::newRow("old_but_its_owner_alive") << "{P}aB3xY9"
                                             << "folder"
                                             << "live" << 48 << false;
    QTest::newRow("owner_dead_but_not_a_day_old") << "{P}aB3xY9"
                                                  << "folder"
                                                  << "dead" << 23 << false;
    QTest::newRow("old_folder_of_the_shared_name") << "Quorvel-{U}"
                                                   << "folder"
                                                   << "dead" << 48 << false;
    QTest::newRow("old_folder_of_another_user") << "Quorvel-{U}x-aB3xY9"
                                                << "folder"
                                                << "dead" << 48 << false;
    QTest::newRow("old_folder_of_another_length") << "{P}aB3xY9z"
                                                  << "folder"
                                                  << "dead" << 48 << false;
    QTest::newRow("old_link_of_the_name") << "{P}aB3xY9"
                                          << "link"
                                          << "dead" << 48 << false;
    QTest::newRow("old_file_of_the_name") << "{P}aB3xY9"
                                          << "file"
                                          << "none" << 48 << false;
}

void TestUplFiles::staleScratchFolders()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, owner);
    QFETCH(int, hours);
    QFETCH(bool, removed);
    if (owner == u"reused"_qs && !QFile::exists(u"/proc/self/stat"_qs))
        QSKIP("the system tells no start times");
    QTemporaryDir parent;
    name.replace(u"{P}"_qs, ScratchFolderPrefix()).replace(u"{U}"_qs, LoginName());
    const QString path = parent.filePath(name);
    const QString victim = parent.filePath(u"victim"_qs);
    QVERIFY(Touch(victim + u"/keep.18o"_qs));
    QByteArray record;
    if (owner == u"dead"_qs)
        record = "2147483646 12\n"; // beyond every system's largest process id
    else if (owner == u"live"_qs)
        record = QByteArray::number(::getpid()) + " -1\n";
    else if (owner == u"reused"_qs)
        record = QByteArray::number(::getpid()) + " 1\n"; // no process of a test starts at tick 1
    else if (owner == u"garbage"_qs)
        record = "owner: me\n";
    if (kind == u"folder"_qs) {
        QVERIFY(QDir().mkpath(path + u"/sub"_qs));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        QVERIFY(Touch(path + u"/sub/left.18o"_qs));
        QVERIFY(Touch(path + u"/left.html"_qs));
        QVERIFY(QFile::link(victim, path + u"/outside"_qs));
        if (!record.isEmpty())
            QVERIFY(WriteAll(path + u'/' + ScratchOwnerFileName(), record));
    } else if (kind == u"link"_qs) {
        QVERIFY(WriteAll(victim + u'/' + ScratchOwnerFileName(), record));
        QVERIFY(QFile::link(victim, path));
        QVERIFY(SetAge(victim, hours));
    } else {
        QVERIFY(Touch(path));
    }
    QVERIFY(SetAge(path, hours));
    const QStringList gone = RemoveStaleScratchFolders(parent.path());
    QCOMPARE(gone, removed ? QStringList{path + u'/'} : QStringList());
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    // What a link in it pointed at is never touched.
    QVERIFY(QFile::exists(victim + u"/keep.18o"_qs));
}

// A leftover scratch folder holding a bind mount: its removal emptied the mounted folder outside.
void TestUplFiles::staleFolderStaysOnItsFileSystem()
{
    QTemporaryDir parent;
    const QString path = parent.filePath(ScratchFolderPrefix() + u"MOUNTS"_qs);
    const QString outside = parent.filePath(u"outside"_qs);
    QVERIFY(Touch(outside + u"/precious.18o"_qs));
    QVERIFY(QDir().mkpath(path + u"/mnt/deeper"_qs));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
    QVERIFY(Touch(path + u"/left.html"_qs));
    QVERIFY(WriteAll(path + u'/' + ScratchOwnerFileName(), "2147483646 12\n"));
    const QString mountPoint = path + u"/mnt/deeper"_qs;
    if (QProcess::execute(u"mount"_qs, {u"--bind"_qs, outside, mountPoint}) != 0)
        QSKIP("no bind mount here (it needs the right to mount)");
    // Whatever happens below, the mount goes before the temporary folders are removed.
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_qs, {mountPoint}); });
    QVERIFY(SetAge(path, 48));
    QStringList kept;
    const QStringList gone = RemoveStaleScratchFolders(parent.path(), 24 * 60 * 60, &kept);
    QCOMPARE(gone, QStringList());
    QCOMPARE(kept, QStringList{mountPoint});
    QVERIFY(QFile::exists(outside + u"/precious.18o"_qs));
    // What lay on the folder's own file system went.
    QVERIFY(!QFile::exists(path + u"/left.html"_qs));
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
    QTest::addColumn<QStringList>("files"); // base names of the files given, in order
    QTest::addColumn<bool>("inScratch");    // the files lie in the scratch folder
    QTest::addColumn<QStringList>("log");   // %1 is the item, %2 the scratch folder
    QTest::addColumn<QString>("trouble");   // damaged/refused/turned away
    QTest::newRow("plain_file_item_unchanged")
        << u"obs.18o"_qs << QStringList({u"obs.18o"_qs}) << false << QStringList() << u"0/0/0"_qs;
    QTest::newRow("zip_item_extracted")
        << u"two.zip"_qs << QStringList({u"p.18o"_qs, u"q.18o"_qs}) << true << QStringList() << u"0/0/0"_qs;
    QTest::newRow("upper_case_ZIP_is_an_archive")
        << u"TWO.ZIP"_qs << QStringList({u"p.18o"_qs, u"q.18o"_qs}) << true << QStringList() << u"0/0/0"_qs;
    QTest::newRow("missing_zip_is_named")
        << u"absent.zip"_qs << QStringList({QString()}) << true
        << QStringList{u" File '%1' does not exist! File skipped."_qs} << u"0/0/0"_qs;
    QTest::newRow("zip_without_a_file_is_named")
        << u"folders.zip"_qs << QStringList({QString()}) << true
        << QStringList{u"ERROR no observation file in archive %1"_qs} << u"0/0/0"_qs;
    // Entries that would not be sent are never written: the header check reads them from the
    // archive and names each by the file it would have become and its archive. Dot files are
    // never sent at all.
    QTest::newRow("entries_not_sent_stay_packed")
        << u"mixed.zip"_qs << QStringList({u"good.18o"_qs}) << true
        << QStringList{u"!!! %2notes.18o (from %1) is not a RINEX observation file (no RINEX VERSION / TYPE line)"_qs,
                       u" ERROR: no antenna type found in %2noant.18o (from %1)"_qs}
        << u"0/0/2"_qs;
    // A damaged entry whose header still reads is lost when it is written, as before.
    QTest::newRow("entry_damaged_behind_a_good_header")
        << u"damaged.zip"_qs << QStringList({u"after.18o"_qs}) << true
        << QStringList{u"!!! Archive entry 'bad.18o' in %1 cannot be extracted: "_qs} << u"1/0/0"_qs;
    QTest::newRow("unsafe_entry_still_refused")
        << u"unsafe.zip"_qs << QStringList({u"ok.18o"_qs}) << true
        << QStringList{u"!!! Archive entry '../evil.18o' in %1 not extracted: its name climbs out with \"..\"."_qs}
        << u"0/1/0"_qs;
    QTest::newRow("empty_item") << QString() << QStringList({QString()}) << false << QStringList()
                                << u"0/0/0"_qs;
}

void TestUplFiles::prepareItemFiles()
{
    QFETCH(QString, item);
    QFETCH(QStringList, files);
    QFETCH(bool, inScratch);
    QFETCH(QStringList, log);
    QFETCH(QString, trouble);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QVERIFY(MakeZip(base + u"two.zip"_qs, {{"p.18o", Rinex("P")}, {"deep/q.18o", Rinex("Q")}}));
    QVERIFY(QFile::copy(base + u"two.zip"_qs, base + u"TWO.ZIP"_qs));
    QVERIFY(MakeZip(base + u"folders.zip"_qs, {{"deep/", ""}}));
    QVERIFY(MakeZip(base + u"mixed.zip"_qs, {{"notes.18o", "field notes\n"},
                                             {".hidden.18o", Rinex()},
                                             {"noant.18o", Rinex("NOANT", false)},
                                             {"good.18o", Rinex()}}));
    QVERIFY(MakeZip(base + u"damaged.zip"_qs,
                    {{"bad.18o", Rinex() + "CORRUPTME", false, true}, {"after.18o", Rinex(), false, true}}));
    QByteArray bytes = ReadAll(base + u"damaged.zip"_qs);
    bytes[bytes.indexOf("CORRUPTME")] = 'X';
    QVERIFY(WriteAll(base + u"damaged.zip"_qs, bytes));
    QVERIFY(MakeZip(base + u"unsafe.zip"_qs, {{"../evil.18o", Rinex()}, {"ok.18o", Rinex()}}));
    QVERIFY(WriteAll(base + u"obs.18o"_qs, "obs"));
    const QString scratch = base + u"Quorvel-t/"_qs;
    QString why;
    QVERIFY(EnsureScratchFolder(scratch, why));
    // Left over from the item before: must be gone.
    QVERIFY(Touch(scratch + u"old.18o"_qs));
    QVERIFY(Touch(scratch + u"old.html"_qs));

    RecordingReporter rec;
    const QString fullItem = item.isEmpty() ? QString() : base + item;
    ItemTrouble t;
    const QString result = PrepareItemFiles(fullItem, scratch, rec.reporter(), &t);
    QStringList names;
    for (const QString &f : result.split(QLatin1Char(';'))) {
        if (!f.isEmpty())
            QCOMPARE(QFileInfo(f).path() + QLatin1Char('/'), inScratch ? scratch : base);
        names << QFileInfo(f).fileName();
    }
    QCOMPARE(names, files);
    QCOMPARE(rec.logs.size(), log.size());
    for (int i = 0; i < log.size(); ++i) {
        const QString line = QString(log.at(i)).replace(u"%1"_qs, fullItem).replace(u"%2"_qs, scratch);
        QVERIFY2(line.endsWith(u": "_qs) ? rec.logs.at(i).startsWith(line) : rec.logs.at(i) == line,
                 qPrintable(rec.logs.at(i)));
    }
    QCOMPARE(QStringLiteral("%1/%2/%3").arg(t.damaged).arg(t.refused).arg(t.turnedAway), trouble);
    // The scratch folder holds what the item gave and nothing else.
    QCOMPARE(FolderContent(scratch),
             inScratch && !files.value(0).isEmpty() ? QStringList(files) : QStringList());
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

// Archive bombs: entries of hundreds of megabytes that are no observation file, or a good header
// with gigabytes of nothing behind it, and archives of ten thousand entries. Each entry is turned
// away with its line after a little of it was read, and nothing at all is written.
void TestUplFiles::zipBombsNeverUnpacked_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("fill"); // repeated after head; empty: zeros
    QTest::addColumn<int>("mebibytes");   // of each entry
    QTest::addColumn<int>("count");       // entries
    QTest::addColumn<QString>("why");     // in the parentheses of each entry's refusal line
    QTest::addColumn<int>("readKiB");     // of all entries read at most
    // No TIME OF LAST OBS: the check reads on into the epochs.
    const QByteArray header = L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
                              + L("1234                TRM59800.80     SCIT", "ANT # / TYPE")
                              + L("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
                              + L("", "END OF HEADER");
    QTest::newRow("one_entry_of_zeros")
        << QByteArray() << QByteArray() << 256 << 1 << u"no RINEX VERSION / TYPE line"_qs << 65;
    QTest::newRow("good_header_then_zeros")
        << header << QByteArray() << 256 << 1 << u"no epoch line in the first 1 MiB after its header"_qs
        << 2048;
    QTest::newRow("header_without_end") << header.left(81) << L("again", "COMMENT") << 256 << 1
                                        << u"its header is longer than 1 MiB"_qs << 2048;
    QTest::newRow("ten_thousand_entries")
        << QByteArray("x\n") << QByteArray() << 0 << 10000 << u"no RINEX VERSION / TYPE line"_qs << 20;
}

void TestUplFiles::zipBombsNeverUnpacked()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, fill);
    QFETCH(int, mebibytes);
    QFETCH(int, count);
    QFETCH(QString, why);
    QFETCH(int, readKiB);
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"bomb.zip"_qs);
    QVERIFY(zipbomb::MakeBombZip(archive, "x.18o", head, fill, qint64(mebibytes) << 20, count));
    QVERIFY2(QFileInfo(archive).size() < (4 << 20), qPrintable(QString::number(QFileInfo(archive).size())));
    RunScratchFolder run(dir.path());
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    RecordingReporter rec;
    ItemTrouble t;
    QCOMPARE(PrepareItemFiles(archive, run.path(), rec.reporter(), &t), QString());
    QCOMPARE(t.turnedAway, count);
    QCOMPARE(rec.logs.size(), count);
    const QString first = count == 1 ? u"x.18o"_qs : u"e00000.18o"_qs;
    QCOMPARE(rec.logs.first(),
             u"!!! "_qs + run.path() + first + u" (from "_qs + archive + u") is not a RINEX observation file ("_qs
                 + why + u')');
    QVERIFY2(t.checkedBytes <= qint64(readKiB) * 1024,
             qPrintable(QString::number(t.checkedBytes) + u" bytes read"_qs));
    QCOMPARE(FolderContent(run.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestUplFiles)
#include "tst_upl_files.moc"
