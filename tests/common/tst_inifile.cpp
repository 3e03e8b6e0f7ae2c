/*
 * Tests IniFile on real files: what it reads, how a save changes the bytes on disk, and how a
 * refused save fails. Qt Test calls the private slots, and a slot ending in _data fills the table
 * of rows for the slot with the matching name. Fixtures that are only read are opened in the
 * source tree; tests that write work in a QTemporaryDir of their own. The usual path is to build
 * an IniFile, change it in memory, call UpdateFile, then compare the raw bytes or load the file
 * again with a fresh object. Tests of refused writes also list the folder, so that a leftover
 * helper file would show.
 */
#include "inifile.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{

// TEST_DATA_DIR must be a string literal supplied by the build, since it is joined to the text
// beside it by literal concatenation.
const QString DataDir = QStringLiteral(TEST_DATA_DIR "/common");

// Gives an empty array for a file that can't be opened as well as for an empty one, so comparing
// with non-empty bytes also proves that the file exists. Without the Text flag, CR LF pairs arrive
// unchanged and line ends can be checked.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. The destructor closes and flushes the file, so the bytes can be
// read by path once this returns. An empty array counts as success, because 0 bytes written equals
// size 0.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Copies a fixture into `dir` so that writing never touches the source tree.
QString Copy(const QTemporaryDir &dir, const QString &fixture)
{
    const QString target = dir.filePath(fixture);
    QFile::copy(DataDir + u'/' + fixture, target);
    // QFile::copy takes over the permissions of the source, so a fixture from a read-only tree
    // would otherwise give a copy the tests can't save to.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

} // namespace

// Holds no data members, so the tests share nothing through the object and each can be run alone.
// Qt Test finds them through the meta-object, which is why they have to be private slots.
class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void missingFileReadsEmpty();
    void read_data();
    void read();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void existence();
    void latin1FileReads();
    void byteOrderMarkSkipped_data();
    void byteOrderMarkSkipped();
    void updateInPlaceKeepsOtherLines();
    void appendKeyToSectionAndNewSection();
    void readAfterWrite_data();
    void readAfterWrite();
    void sectionValuesMatchReadString();
    void sectionPassMatchesSectionValues_data();
    void sectionPassMatchesSectionValues();
    void unsyncedWriteDated();
    void writeNewFile();
    void utf8RoundTrip();
    void lineBreakInValueStaysOneLine();
    void readOnlyFileRaises();
    void readOnlyFolderRaises();
    void missingFolderRaises();
    void keepsPermissions();
    void writeEitherWay_data();
    void writeEitherWay();
    void readOnlyRefusedEitherWay_data();
    void readOnlyRefusedEitherWay();
    void fullDiskKeepsSettings_data();
    void fullDiskKeepsSettings();
    void fifoNeverWaitedOn();
};

// Building an IniFile on a path that doesn't exist must not throw; it acts as an empty file, and
// each read hands back the caller's default.
void TestIniFile::missingFileReadsEmpty()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const IniFile ini(tmp.filePath(u"none.ini"_s));
    QVERIFY(ini.Lines().isEmpty());
    QVERIFY(!ini.SectionExists(u"OPTIONS"_s));
    QCOMPARE(ini.ReadString(u"OPTIONS"_s, u"Path"_s, u"def"_s), u"def"_s);
    // 7 and true differ from 0 and false, so a value made up by the reader can't pass for the
    // default.
    QCOMPARE(ini.ReadInteger(u"OPTIONS"_s, u"Top"_s, 7), 7);
    QCOMPARE(ini.ReadBool(u"OPTIONS"_s, u"Debug"_s, true), true);
    QCOMPARE(ini.FileName(), tmp.filePath(u"none.ini"_s));
}

// The rows describe handmade.ini. read() passes "default" as fallback, so that word as a result
// means the key was not found.
void TestIniFile::read_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result");
    QTest::newRow("value trimmed") << u"Options"_s << u"Path"_s << u"/data/reports"_s;
    QTest::newRow("section and key ignore case") << u"OPTIONS"_s << u"PATH"_s << u"/data/reports"_s;
    QTest::newRow("blanks around equals") << u"form"_s << u"top"_s << u"10"_s;
    // The key is there with nothing after the equals sign. QCOMPARE treats a null QString as equal
    // to an empty one, so the test doesn't tell the two apart.
    QTest::newRow("empty value is empty, not default") << u"Options"_s << u"Empty"_s << QString();
    QTest::newRow("first of duplicates") << u"Options"_s << u"Dup"_s << u"first"_s;
    // Path exists, but under Options: a lookup must stop at the end of its own section.
    QTest::newRow("key of another section") << u"Form"_s << u"Path"_s << u"default"_s;
    QTest::newRow("commented key is no key") << u"Form"_s << u"Width"_s << u"default"_s;
    // The whole text of such a line is used as the key here, to show that it isn't taken as a key
    // with an empty value.
    QTest::newRow("line without equals is no key")
        << u"Form"_s << u"odd line without equals"_s << u"default"_s;
    QTest::newRow("missing section") << u"Nothing"_s << u"Path"_s << u"default"_s;
    // The same entry gives 31 in readInteger_data; only the integer reader interprets the dollar
    // sign.
    QTest::newRow("dollar value kept as text") << u"Options"_s << u"Hex"_s << u"$1F"_s;
}

void TestIniFile::read()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, result);
    const IniFile ini(DataDir + u"/handmade.ini"_s);
    QCOMPARE(ini.ReadString(section, key, u"default"_s), result);
}

// The fallback in readInteger() is -5, which none of these entries holds as a number, so -5 in a
// row means that the default was used.
void TestIniFile::readInteger_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("trimmed number") << u"Form"_s << u"Top"_s << 10;
    QTest::newRow("plain") << u"Form"_s << u"Left"_s << 20;
    QTest::newRow("empty gives default") << u"Options"_s << u"Empty"_s << -5;
    // The entry is 12abc. The digits in front must not be taken as 12; the text counts as a number
    // as a whole or not at all.
    QTest::newRow("trailing letters give default") << u"Options"_s << u"NotNumber"_s << -5;
    QTest::newRow("text gives default") << u"Options"_s << u"Path"_s << -5;
    // $1F is read as base 16: 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << u"Options"_s << u"Hex"_s << 31;
    QTest::newRow("missing gives default") << u"Options"_s << u"Nope"_s << -5;
}

void TestIniFile::readInteger()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, result);
    const IniFile ini(DataDir + u"/handmade.ini"_s);
    QCOMPARE(ini.ReadInteger(section, key, -5), result);
}

// A boolean is a number here: zero is false and other numbers are true, while text that is no
// number gives the default.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("result");
    QTest::newRow("one") << u"1"_s << false << true;
    QTest::newRow("zero") << u"0"_s << true << false;
    QTest::newRow("any non-zero") << u"2"_s << false << true;
    QTest::newRow("negative") << u"-1"_s << false << true;
    QTest::newRow("word gives default true") << u"yes"_s << true << true;
    // The word "true" with default false must give false, which shows that words are not
    // interpreted.
    QTest::newRow("word gives default false") << u"true"_s << false << false;
    QTest::newRow("empty gives default") << QString() << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QString, value);
    QFETCH(bool, def);
    QFETCH(bool, result);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"b.ini"_s);
    // The line is written as raw bytes, not with WriteBool, so that values such as 2, yes or
    // nothing at all can be tried. Section and key are then looked up in another letter case than
    // the file has.
    QVERIFY(WriteBytes(path, "[OPTIONS]\r\nDebug=" + value.toUtf8() + "\r\n"));
    const IniFile ini(path);
    QCOMPARE(ini.ReadBool(u"options"_s, u"debug"_s, def), result);
}

// An entry without a value still exists, and a key counts only in its own section: Top stands
// under Form, so asking for it under OPTIONS must fail.
void TestIniFile::existence()
{
    const IniFile ini(DataDir + u"/handmade.ini"_s);
    QVERIFY(ini.SectionExists(u"form"_s));
    QVERIFY(!ini.SectionExists(u"Width"_s));
    QVERIFY(ini.ValueExists(u"OPTIONS"_s, u"empty"_s));
    QVERIFY(!ini.ValueExists(u"OPTIONS"_s, u"Top"_s));
    QVERIFY(!ini.ValueExists(u"None"_s, u"Top"_s));
}

void TestIniFile::latin1FileReads()
{
    // 8-bit files from older tools: bytes that are no UTF-8 read as Latin-1.
    const IniFile ini(DataDir + u"/latin1.ini"_s);
    // Latin-1 stores the two accented letters as the single bytes FC and E9. The doubled
    // backslashes are C++ escapes: the value holds single ones, which the reader leaves as they
    // are.
    QCOMPARE(ini.ReadString(u"OPTIONS"_s, u"Path"_s, QString()), u"C:\\M\u00fcll\\Ber\u00e9ge"_s);
}

// The column "saved" is what the file must hold after UpdateFile: no mark at all, and CR LF line
// ends even where the input had a bare LF.
void TestIniFile::byteOrderMarkSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    // Editors on other systems put a byte-order mark in front; the first section must still be found.
    QTest::newRow("one mark") << QByteArray("\xEF\xBB\xBF[FORM]\nTop=5\n") << QByteArray("[FORM]\r\nTop=5\r\n");
    // An editor that adds its mark in front of one already there: the second mark had been read
    // as text, hiding the first section until a save dropped one mark more.
    QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[FORM]\nTop=5\n")
                               << QByteArray("[FORM]\r\nTop=5\r\n");
    // The fuzzer's finding: three marks and nothing else read back as other lines once saved.
    QFile found(QStringLiteral(TEST_DATA_DIR "/fuzz/ini/three_byte_order_marks.ini"));
    // A failed QVERIFY returns from this function, so with the sample unreadable its row would be
    // reported as a failure and not run on empty bytes.
    QVERIFY(found.open(QIODevice::ReadOnly));
    // The sample has no section of its own. The [FORM] text expected here comes from the write
    // that byteOrderMarkSkipped() makes when the section is absent.
    QTest::newRow("only marks") << found.readAll() << QByteArray("[FORM]\r\nTop=5\r\n");
}

void TestIniFile::byteOrderMarkSkipped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"bom.ini"_s);
    QVERIFY(WriteBytes(path, bytes));
    IniFile ini(path);
    const QStringList lines = ini.Lines();
    // isEmpty() has to be asked first, because front() on an empty list is undefined.
    QVERIFY(lines.isEmpty() || !lines.front().startsWith(QChar(0xFEFF)));
    // Brings the row without sections to the same content as the others, so that the checks below
    // fit every row.
    if (!ini.SectionExists(u"FORM"_s))
        ini.WriteInteger(u"FORM"_s, u"Top"_s, 5);
    QCOMPARE(ini.ReadInteger(u"FORM"_s, u"Top"_s, 0), 5);
    // In the rows that already have the section nothing was written before this call, yet the file
    // must still be saved without its marks and with CR LF.
    ini.UpdateFile();
    QCOMPARE(ReadBytes(path), saved);
    // What a new object loads must equal the lines held in memory, so saving and loading again
    // changes nothing.
    QCOMPARE(IniFile(path).Lines(), ini.Lines());
}

// A write to an existing key replaces its whole line and leaves the others byte for byte, comments
// and odd lines included.
void TestIniFile::updateInPlaceKeepsOtherLines()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = Copy(tmp, u"handmade.ini"_s);
    IniFile ini(path);
    // "Top = 10 " becomes "TOP=99": the line takes the caller's spelling of the key and loses the
    // blanks, while the header [Form] keeps the spelling of the file.
    ini.WriteInteger(u"FORM"_s, u"TOP"_s, 99);
    ini.WriteString(u"options"_s, u"Path"_s, u"/new/place"_s);
    ini.UpdateFile();
    const QByteArray expected = "; settings written by hand\r\n"
                                "\r\n"
                                "[Form]\r\n"
                                "TOP=99\r\n"
                                "Left=20\r\n"
                                "odd line without equals\r\n"
                                ";Width=99\r\n"
                                "\r\n"
                                "[Options]\r\n"
                                "Path=/new/place\r\n"
                                "Empty=\r\n"
                                "Debug=2\r\n"
                                "NotNumber=12abc\r\n"
                                "Hex=$1F\r\n"
                                "Dup=first\r\n"
                                "Dup=second\r\n"
                                "\r\n";
    QCOMPARE(ReadBytes(path), expected);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"handmade.ini"_s});
}

// A new key goes below the last non-blank line of its section, so the blank line before the next
// header stays where it was. A new section is added at the end of the file.
void TestIniFile::appendKeyToSectionAndNewSection()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = Copy(tmp, u"handmade.ini"_s);
    IniFile ini(path);
    ini.WriteBool(u"Form"_s, u"Maximized"_s, true);
    ini.WriteBool(u"Options"_s, u"UseCache"_s, false);
    // OPTION differs from Options by one letter, so a match on the beginning of a name would put
    // Width into the wrong section.
    ini.WriteInteger(u"OPTION"_s, u"Width"_s, -3);
    // Reads before UpdateFile: a pending write must be visible at once, and true is stored as 1.
    QCOMPARE(ini.ReadString(u"Form"_s, u"Maximized"_s, QString()), u"1"_s);
    ini.UpdateFile();
    // Top and Path keep their odd blanks here, since nothing wrote to those two keys.
    const QByteArray expected = "; settings written by hand\r\n"
                                "\r\n"
                                "[Form]\r\n"
                                "Top = 10 \r\n"
                                "Left=20\r\n"
                                "odd line without equals\r\n"
                                ";Width=99\r\n"
                                "Maximized=1\r\n"
                                "\r\n"
                                "[Options]\r\n"
                                "Path=  /data/reports  \r\n"
                                "Empty=\r\n"
                                "Debug=2\r\n"
                                "NotNumber=12abc\r\n"
                                "Hex=$1F\r\n"
                                "Dup=first\r\n"
                                "Dup=second\r\n"
                                "UseCache=0\r\n"
                                "\r\n"
                                "[OPTION]\r\n"
                                "Width=-3\r\n";
    QCOMPARE(ReadBytes(path), expected);
    // A fresh object proves that the values come from disk and not from the memory of the first
    // one.
    const IniFile again(path);
    QCOMPARE(again.ReadInteger(u"option"_s, u"width"_s, 0), -3);
    QCOMPARE(again.ReadBool(u"options"_s, u"usecache"_s, true), false);
}

// The first two columns name the entry written, the next two the entry read afterwards. Reading
// another entry than the one written shows whether lookups still hit the right line.
void TestIniFile::readAfterWrite_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("readSection");
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QString>("result");
    // A key appended to the first section moves every later line down.
    QTest::newRow("later section after insert above")
        << u"Form"_s << u"Maximized"_s << u"Options"_s << u"Path"_s << u"/data/reports"_s;
    // Dup stands twice in the file. After the shift the lookup must still find the first line, not
    // the second.
    QTest::newRow("last key after insert above")
        << u"Form"_s << u"Maximized"_s << u"Options"_s << u"Dup"_s << u"first"_s;
    QTest::newRow("appended key itself")
        << u"Form"_s << u"Maximized"_s << u"form"_s << u"maximized"_s << u"written"_s;
    // The fixture has no such section, so the write has to add a header as well as the key.
    QTest::newRow("key of a new section")
        << u"OPUSRESULT"_s << u"Source"_s << u"opusresult"_s << u"source"_s << u"written"_s;
    QTest::newRow("updated in place")
        << u"Options"_s << u"Debug"_s << u"OPTIONS"_s << u"DEBUG"_s << u"written"_s;
}

void TestIniFile::readAfterWrite()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, readSection);
    QFETCH(QString, readKey);
    QFETCH(QString, result);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // UpdateFile is not called in this test; everything is answered from memory.
    IniFile ini(Copy(tmp, u"handmade.ini"_s));
    // A read first, so that whatever the reader keeps for lookups is in use before the write.
    QCOMPARE(ini.ReadString(u"Options"_s, u"Path"_s, QString()), u"/data/reports"_s);
    ini.WriteString(section, key, u"written"_s);
    QCOMPARE(ini.ReadString(readSection, readKey, u"default"_s), result);
    QVERIFY(ini.ValueExists(readSection, readKey));
}

// Reading a whole section at once must give what key-by-key reading gives.
void TestIniFile::sectionValuesMatchReadString()
{
    const IniFile ini(DataDir + u"/handmade.ini"_s);
    const QHash<QString, QString> options = ini.ReadSectionValues(u"OPTIONS"_s);
    // Dup is listed once although the file has it twice, so the size check below also proves that
    // repeated keys share one entry.
    const QStringList keys{u"Path"_s, u"Empty"_s, u"Debug"_s, u"NotNumber"_s, u"Hex"_s, u"Dup"_s};
    QCOMPARE(options.size(), keys.size());
    // The hash is keyed by case-folded names, so a caller has to fold the key before looking it
    // up. "absent" keeps a missing key apart from Empty, whose value is an empty string.
    for (const QString &key : keys)
        QCOMPARE(options.value(key.toCaseFolded(), u"absent"_s), ini.ReadString(u"Options"_s, key, QString()));
    QCOMPARE(options.value(u"dup"_s), u"first"_s);
    QCOMPARE(options.value(u"path"_s), u"/data/reports"_s);
    QVERIFY(!options.contains(u"left"_s)); // a key of another section
    const QHash<QString, QString> form = ini.ReadSectionValues(u"form"_s);
    QCOMPARE(form.value(u"top"_s), u"10"_s);
    QVERIFY(!form.contains(u";width"_s)); // a comment line holds no key
    QVERIFY(ini.ReadSectionValues(u"Missing"_s).isEmpty());
}

// The rows hold no expected values. Both readers get the same bytes and must agree, so a new odd
// input can be added without working out its result.
void TestIniFile::sectionPassMatchesSectionValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::newRow("handmade file") << ReadBytes(DataDir + u"/handmade.ini"_s) << u"options"_s;
    QTest::newRow("second section") << ReadBytes(DataDir + u"/handmade.ini"_s) << u" FORM "_s;
    QTest::newRow("missing section") << ReadBytes(DataDir + u"/handmade.ini"_s) << u"Nothing"_s;
    // k and K are one key in two spellings, and the final line has no line end, where a reader
    // that waits for LF would lose it.
    QTest::newRow("LF only, no last line end") << QByteArray("[A]\nk=1\nK = 2\n[B]\nk=3") << u"a"_s;
    // The first CR has no LF behind it, so "[A]" and "k=1" share one line; a real [A] header
    // follows.
    QTest::newRow("CR alone stays in the line") << QByteArray("[A]\rk=1\r\n[A]\r\nk=2\r\n") << u"A"_s;
    QTest::newRow("repeated section: the first counts")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\nj=2\r\n[a]\r\nk=3\r\nm=4\r\n") << u"A"_s;
    QTest::newRow("comments, blanks and no equals")
        << QByteArray("  [ A ] trailing\r\n; k=1\r\n# j=2\r\n=3\r\nplain\r\n  x  =  y z  \r\n") << u"A"_s;
    // E4 would open a three-byte UTF-8 sequence, but DF is no continuation byte. The text is
    // therefore not UTF-8 and has to be read as Latin-1.
    QTest::newRow("Latin-1 text") << QByteArray("[A]\r\nname=M\xe4\xdf\r\n") << u"A"_s;
    // The same name as in the row above, this time as valid UTF-8 with two bytes for each of the
    // two letters.
    QTest::newRow("UTF-8 text") << QByteArray("[A]\r\nname=M\xc3\xa4\xc3\x9f\r\n") << u"A"_s;
    QTest::newRow("empty") << QByteArray() << u"A"_s;
    // 64 zero bytes, with neither a line end nor a header among them.
    QTest::newRow("zeros") << QByteArray(64, '\0') << u"A"_s;
}

void TestIniFile::sectionPassMatchesSectionValues()
{
    // The one-pass reader gives what an IniFile of the same content reads, repeated keys in
    // order (the first one is what ReadSectionValues keeps).
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"f.ini"_s);
    QVERIFY(WriteBytes(path, content));
    const QHash<QString, QString> expected = IniFile(path).ReadSectionValues(section);
    QHash<QString, QString> got;
    QStringList keys;
    // Key and value arrive as views, which own no text, so toString() makes the copies that are
    // kept. The contains() check makes the first of several equal keys win, as in
    // ReadSectionValues.
    const bool found = ForEachIniSectionValue(content, section, [&](QStringView key, QStringView value) {
        keys << key.toString();
        if (!got.contains(key.toString().toCaseFolded()))
            got.insert(key.toString().toCaseFolded(), value.toString());
    });
    QCOMPARE(got, expected);
    // The return value tells whether the section exists, so a section without keys can be told
    // from a missing one.
    QCOMPARE(found, IniFile(path).SectionExists(section));
    // The list holds every reported key with its repeats, the hash only distinct ones, so the list
    // can't be the shorter of the two.
    QVERIFY(keys.size() >= got.size());
}

void TestIniFile::unsyncedWriteDated()
{
    // The new file takes the date it is given before it takes the name.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"r.txt.tkcf"_s);
    // Given in UTC and in whole seconds: the call takes seconds since the epoch, and the
    // comparison must not depend on the local time zone.
    const QDateTime when(QDate(2019, 3, 4), QTime(5, 6, 7), Qt::UTC);
    IniFile ini(path);
    ini.WriteString(u"OPUSRESULT"_s, u"ARP"_s, u"1.832"_s);
    ini.UpdateFile(IniFile::Durability::Unsynced, when.toSecsSinceEpoch());
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), when);
    QCOMPARE(ReadBytes(path), QByteArray("[OPUSRESULT]\r\nARP=1.832\r\n"));
    // AllEntries also lists folders, so a leftover of either kind would show up beside the file.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"r.txt.tkcf"_s});
}

// Two writes to a section that doesn't exist yet give one header, with the keys in the order they
// were written. A null string is stored as "RefFrame2=", not left out.
void TestIniFile::writeNewFile()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"new.tkcf"_s);
    IniFile ini(path);
    ini.WriteString(u"OPUSRESULT"_s, u"Source"_s, u"x.txt"_s);
    ini.WriteString(u"OPUSRESULT"_s, u"RefFrame2"_s, QString());
    ini.UpdateFile();
    QCOMPARE(ReadBytes(path), QByteArray("[OPUSRESULT]\r\nSource=x.txt\r\nRefFrame2=\r\n"));
}

void TestIniFile::utf8RoundTrip()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"u.ini"_s);
    // The Polish letters don't exist in Latin-1, so only a file saved as UTF-8 can give this path
    // back unchanged.
    const QString folder = u"/home/j\u00fcrgen/Vermessung/\u0141\u00f3d\u017a"_s;
    IniFile ini(path);
    ini.WriteString(u"OPTIONS"_s, u"Path"_s, folder);
    ini.UpdateFile();
    const QByteArray bytes = ReadBytes(path);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF")); // no byte-order mark
    QCOMPARE(bytes, "[OPTIONS]\r\nPath=" + folder.toUtf8() + "\r\n");
    QCOMPARE(IniFile(path).ReadString(u"options"_s, u"path"_s, QString()), folder);
}

void TestIniFile::lineBreakInValueStaysOneLine()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"n.ini"_s);
    IniFile ini(path);
    // Written as it stands, this value would spread over three lines and bring in a section and a
    // key of its own when the file is next read.
    ini.WriteString(u"S"_s, u"A"_s, u"one\r\n[Evil]\nB=2"_s);
    ini.UpdateFile();
    const IniFile again(path);
    QVERIFY(!again.SectionExists(u"Evil"_s));
    // The header [S] and the single line of A; the text behind the breaks must not have become
    // further lines.
    QCOMPARE(again.Lines().size(), 2);
}

// The change in memory succeeds; it is UpdateFile that must refuse, name the path in its message
// and leave the old bytes alone.
void TestIniFile::readOnlyFileRaises()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = Copy(tmp, u"handmade.ini"_s);
    const QByteArray before = ReadBytes(path);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    IniFile ini(path);
    ini.WriteInteger(u"Form"_s, u"Top"_s, 1);
    try {
        ini.UpdateFile();
        // Reached only if UpdateFile returned normally. QFAIL records the failure and leaves the
        // test.
        QFAIL("no error raised");
    } catch (const IniFileError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
    QCOMPARE(ReadBytes(path), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"handmade.ini"_s});
}

void TestIniFile::readOnlyFolderRaises()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath(u"locked"_s);
    QVERIFY(QDir().mkdir(folder));
    // Read and execute let the folder be listed and entered, but without write permission no file
    // can be created in it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString path = folder + u"/report.txt.tkcf"_s;
    IniFile ini(path);
    ini.WriteString(u"OPUSRESULT"_s, u"Source"_s, u"x"_s);
    // The outcome is kept in a variable, because a failing QVERIFY inside the handler would return
    // before the folder is unlocked.
    bool raised = false;
    try {
        ini.UpdateFile();
    } catch (const IniFileError &e) {
        raised = QString::fromUtf8(e.what()).contains(path);
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Write permission comes back before the checks, so that the temporary folder can be cleared
    // away whatever their result.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(raised);
    QVERIFY(left.isEmpty());
}

// UpdateFile doesn't create missing parent folders; it raises IniFileError, and the file doesn't
// appear.
void TestIniFile::missingFolderRaises()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"no/such/folder/x.ini"_s);
    IniFile ini(path);
    ini.WriteString(u"S"_s, u"K"_s, u"v"_s);
    QVERIFY_THROWS_EXCEPTION(IniFileError, ini.UpdateFile());
    QVERIFY(!QFileInfo::exists(path));
}

void TestIniFile::keepsPermissions()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = Copy(tmp, u"handmade.ini"_s);
    // On Unix, QFile::permissions also reports the rights of the current user as the User flags,
    // so they must be listed beside the Owner flags for the comparison to match. Group read is the
    // bit the copy didn't have, and a save must carry it over.
    const QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    IniFile ini(path);
    ini.WriteInteger(u"Form"_s, u"Top"_s, 1);
    ini.UpdateFile();
    QCOMPARE(QFile::permissions(path), perms);
}

void TestIniFile::writeEitherWay_data()
{
    // The enum travels as an int, which QFETCH can handle without the type being declared to Qt;
    // the test casts it back.
    QTest::addColumn<int>("durability");
    QTest::newRow("synced") << int(IniFile::Durability::Synced);
    QTest::newRow("unsynced") << int(IniFile::Durability::Unsynced);
}

void TestIniFile::writeEitherWay()
{
    // Whether the text waits for the disk or not, the file gets the same text, a second write
    // replaces it in place with its permissions, and no other file is left beside it.
    QFETCH(int, durability);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"r.txt.tkcf"_s);
    // The first object creates the file, the second loads it and saves over it, so one row covers
    // both a new and an existing target.
    IniFile first(path);
    first.WriteString(u"OPUSRESULT"_s, u"ARP"_s, u"1.832"_s);
    first.UpdateFile(IniFile::Durability(durability));
    QCOMPARE(ReadBytes(path), QByteArray("[OPUSRESULT]\r\nARP=1.832\r\n"));
    const QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    IniFile second(path);
    second.WriteString(u"OPUSRESULT"_s, u"ARP"_s, u"1.500"_s);
    // ARP is replaced on its own line and ORMS is added below it, which also shows that the second
    // object kept what it had loaded.
    second.WriteString(u"OPUSRESULT"_s, u"ORMS"_s, u"0.012"_s);
    second.UpdateFile(IniFile::Durability(durability));
    QCOMPARE(ReadBytes(path), QByteArray("[OPUSRESULT]\r\nARP=1.500\r\nORMS=0.012\r\n"));
    QCOMPARE(QFile::permissions(path), perms);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"r.txt.tkcf"_s});
}

void TestIniFile::readOnlyRefusedEitherWay_data()
{
    QTest::addColumn<int>("durability");
    // Chooses what is locked: true locks the folder and saves to a new name in it, false locks the
    // existing file and saves to that.
    QTest::addColumn<bool>("folder");
    QTest::newRow("synced_file") << int(IniFile::Durability::Synced) << false;
    QTest::newRow("unsynced_file") << int(IniFile::Durability::Unsynced) << false;
    QTest::newRow("unsynced_folder") << int(IniFile::Durability::Unsynced) << true;
}

void TestIniFile::readOnlyRefusedEitherWay()
{
    // A rename would go past a read-only file or into a read-only folder: both are refused,
    // naming the file, and leave nothing behind.
    QFETCH(int, durability);
    QFETCH(bool, folder);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.filePath(u"d"_s);
    QVERIFY(QDir().mkdir(dir));
    const QString path = dir + u"/r.txt.tkcf"_s;
    QVERIFY(WriteBytes(path, "[OPUSRESULT]\r\nARP=1\r\n"));
    // The execute bit is for the folder, which can't be entered without it. The file alone gets
    // plain read permission.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(folder ? dir : path, folder ? readOnly : QFileDevice::ReadOwner));
    IniFile ini(folder ? dir + u"/new.tkcf"_s : path);
    ini.WriteString(u"OPUSRESULT"_s, u"ARP"_s, u"2"_s);
    bool named = false;
    try {
        ini.UpdateFile(IniFile::Durability(durability));
    } catch (const IniFileError &e) {
        named = QString::fromUtf8(e.what()).contains(ini.FileName());
    }
    // Both are unlocked whichever was locked, and before the first check, since a failing check
    // returns at once.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(named);
    QCOMPARE(ReadBytes(path), QByteArray("[OPUSRESULT]\r\nARP=1\r\n"));
    // In the folder case this also proves that new.tkcf was not created.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{u"r.txt.tkcf"_s});
}

// A limit of 0 lets the write fail from the start. With 20 it begins well and breaks off part-way,
// where a half-written file could be left behind.
void TestIniFile::fullDiskKeepsSettings_data()
{
    QTest::addColumn<int>("durability");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("synced, disk full") << int(IniFile::Durability::Synced) << qint64(0);
    QTest::newRow("synced, room for a part") << int(IniFile::Durability::Synced) << qint64(20);
    QTest::newRow("unsynced, room for a part") << int(IniFile::Durability::Unsynced) << qint64(20);
}

void TestIniFile::fullDiskKeepsSettings()
{
    // A settings file saved on a full disk had been replaced by an empty one, without a word:
    // the e-mail address and every option lost.
    QFETCH(int, durability);
    QFETCH(qint64, limit);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"quorvel.ini"_s);
    const QByteArray before = "[FORM]\r\nEMail=surveyor@example.org\r\n[OPTIONS]\r\nExtended=1\r\n";
    QVERIFY(WriteBytes(path, before));
    IniFile ini(path);
    // Adds "Top=300" and its line end, 9 bytes, to the 59 already there, so the 68 bytes of the
    // new text don't fit within a limit of 20.
    ini.WriteString(u"FORM"_s, u"Top"_s, u"300"_s);
    QString error;
    // Set only now, because the starting file above has to be written in full.
    platform::SetWriteLimitForTesting(limit);
    try {
        ini.UpdateFile(IniFile::Durability(durability));
    } catch (const IniFileError &e) {
        error = QString::fromUtf8(e.what());
    }
    // Put back before the first check: a failing QCOMPARE returns, and the limit would otherwise
    // stay in force for the tests that follow.
    platform::SetWriteLimitForTesting(-1);
    // The system's reason is taken from strerror at run time, so the test doesn't depend on its
    // wording. Without an exception the error stays empty and this comparison fails.
    QCOMPARE(error, u"Unable to write to "_s + path + u" ("_s + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u")"_s);
    QCOMPARE(ReadBytes(path), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"quorvel.ini"_s});
}

void TestIniFile::fifoNeverWaitedOn()
{
    // A FIFO named like a settings file had held the program in open() for good.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(u"tallisk.ini"_s);
    // encodeName turns the path into the bytes the file system uses, as the C function needs them.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody
    // does so here, so a plain open would hang the test; the object must come up empty instead.
    IniFile ini(path);
    QVERIFY(ini.Lines().isEmpty());
    ini.WriteString(u"OPTIONS"_s, u"Path"_s, u"/data"_s);
    QString error;
    try {
        ini.UpdateFile();
    } catch (const IniFileError &e) {
        error = QString::fromUtf8(e.what());
    }
    // A FIFO is refused with the same message as a read-only file.
    QCOMPARE(error, IniWriteFailure(path, u"the file is read-only"_s));
    // The save must not have put a regular file in place of the FIFO.
    QVERIFY(QFileInfo(path).isFile() == false);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
