// Tallisk's window on the real public reports in ../shared/samples: every sample run without the
// cache, with it and from it, with and without ECEF. Our own reports prove the same in
// gui_tallisk_run; this suite runs where the samples exist. The samples are read-only: they are
// copied to a temporary folder first.
#include "talliskconfig.h"
#include "test_tallisk_cacherun.h"
#include "test_tallisk_support.h"

#include <QtTest>

using namespace talliskt;

class TestTalliskSamples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void samplesCachedAndUncached_data();
    void samplesCachedAndUncached();

private:
    QString m_ini;
};

void TestTalliskSamples::initTestCase()
{
    if (!QFileInfo::exists(QStringLiteral(SAMPLES_DIR)))
        QSKIP("../shared/samples not present: real-sample tests skipped");
    qApp->setQuitOnLastWindowClosed(false);
    SetHeadless(false);
    RecordMessageBoxes();
    m_ini = TalliskSettingsPath(QCoreApplication::applicationFilePath());
}

void TestTalliskSamples::init()
{
    QFile::remove(m_ini);
    Boxes().clear();
}

void TestTalliskSamples::samplesCachedAndUncached_data()
{
    QTest::addColumn<bool>("ecef");
    QTest::newRow("without ECEF") << false;
    QTest::newRow("with ECEF") << true;
}

void TestTalliskSamples::samplesCachedAndUncached()
{
    QFETCH(bool, ecef);
    QTemporaryDir tmp;
    const int reports = CopyReports(QStringLiteral(SAMPLES_DIR "/opus-reports"), tmp.path());
    QVERIFY(reports > 10);
    QStringList rows;
    RunCachedAndUncached(tmp.path(), reports, ecef, rows);
    QVERIFY(Boxes().isEmpty());
}

QTEST_MAIN(TestTalliskSamples)
#include "test_tallisk_samples.moc"
