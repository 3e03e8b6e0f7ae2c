#include "infoswitch.h"
#include "version.h"

#include <QTest>

using namespace Qt::StringLiterals;

// This program has a version table compiled in (add_version_table in CMakeLists.txt).
class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    // First: what the build registered, before any test replaces it.
    void builtTable();
    void itemNames_data();
    void itemNames();
    void withName();
    void infoSizeCountsBytes();
    void cachedAfterFirstCall();
    void noTable();
    void shortTable();
};

void TestVersion::builtTable()
{
    const QString version = QStringLiteral(EXPECTED_FILE_VERSION);
    QCOMPARE(version.count(u'.'), 3); // a four-part file version
    QCOMPARE(VersionString(), u"Ver: "_s + version);
    QCOMPARE(VersionInfoItem(3, false), version);
    QCOMPARE(VersionInfoItem(9, false), version);
    QCOMPARE(VersionInfoItem(2, false), u"Version table test"_s);
    QCOMPARE(VersionInfoItem(4, false), u"common_version"_s);
    QCOMPARE(VersionInfoItem(8, false), u"Quorvel and Tallisk"_s);
    // What "--version" prints.
    QCOMPARE(VersionLine(u"quorvel"_s), u"quorvel "_s + version);
    QCOMPARE(InfoLines(InfoSwitch::Version, u"tallisk"_s, {u"usage"_s}), QStringList{u"tallisk "_s + version});
    QCOMPARE(InfoLines(InfoSwitch::Help, u"tallisk"_s, {u"usage"_s, QString()}), (QStringList{u"usage"_s, QString()}));
    QCOMPARE(InfoLines(InfoSwitch::None, u"tallisk"_s, {u"usage"_s}), QStringList());
    bool ok = false;
    QVERIFY(VersionInfoItem(0, false).toInt(&ok) > 0);
    QVERIFY(ok);
}

void TestVersion::itemNames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    const QStringList names{u"InfoSize"_s,        u"CompanyName"_s,      u"FileDescription"_s,
                            u"FileVersion"_s,     u"InternalName"_s,     u"LegalCopyright"_s,
                            u"LegalTradeMarks"_s, u"OriginalFilename"_s, u"ProductName"_s,
                            u"ProductVersion"_s,  u"Comments"_s};
    for (int i = 0; i < names.size(); ++i)
        QTest::addRow("%d", i) << i << names.at(i);
    QTest::newRow("below range") << -1 << QString();
    QTest::newRow("above range") << 11 << QString();
}

void TestVersion::itemNames()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(VersionItemName(index), name);
}

void TestVersion::withName()
{
    const QStringList items{u"ACME"_s, u"Uploader"_s, u"1.2.3.4"_s, u"quorvel"_s, u"(c)"_s,
                            QString(), u"quorvel"_s,  u"Quorvel"_s, u"1.2.3.4"_s, u"note"_s};
    ResetVersionInfoForTest(&items);
    QCOMPARE(VersionInfoItem(3, true), u"FileVersion: 1.2.3.4"_s);
    QCOMPARE(VersionInfoItem(6, true), u"LegalTradeMarks: "_s);
    QCOMPARE(VersionInfoItem(10, false), u"note"_s);
    QCOMPARE(VersionString(), u"Ver: 1.2.3.4"_s);
    QCOMPARE(VersionInfoItem(11, true), QString());
    QCOMPARE(VersionInfoItem(-1, false), QString());
}

void TestVersion::infoSizeCountsBytes()
{
    // Each text in UTF-8 with its terminating NUL: 4 + 1 for "ACMÉ" and 1 for each of the nine empty ones.
    const QStringList items{u"ACM\u00c9"_s, QString(), QString(), QString(), QString(),
                            QString(),      QString(), QString(), QString(), QString()};
    ResetVersionInfoForTest(&items);
    QCOMPARE(VersionInfoItem(0, false), u"15"_s);
    QCOMPARE(VersionInfoItem(0, true), u"InfoSize: 15"_s);
}

void TestVersion::cachedAfterFirstCall()
{
    const QStringList first{QString(), QString(), u"1.2.3.4"_s};
    ResetVersionInfoForTest(&first);
    QCOMPARE(VersionString(), u"Ver: 1.2.3.4"_s);
    // Loaded once: a table registered later is not read again.
    const VersionTableRegistrar later({QString(), QString(), u"9.9.9.9"_s});
    QCOMPARE(VersionInfoItem(3, false), u"1.2.3.4"_s);
    QCOMPARE(VersionString(), u"Ver: 1.2.3.4"_s);
}

void TestVersion::noTable()
{
    ResetVersionInfoForTest(nullptr);
    QCOMPARE(VersionString(), u"Ver: "_s);
    for (int i = 0; i <= 10; ++i)
        QCOMPARE(VersionInfoItem(i, false), QString());
    QCOMPARE(VersionInfoItem(0, true), u"InfoSize: "_s);
}

void TestVersion::shortTable()
{
    // Items the table lacks are empty.
    const QStringList items{u"ACME"_s};
    ResetVersionInfoForTest(&items);
    QCOMPARE(VersionInfoItem(1, false), u"ACME"_s);
    QCOMPARE(VersionInfoItem(3, false), QString());
    QCOMPARE(VersionString(), u"Ver: "_s);
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
