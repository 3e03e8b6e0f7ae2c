#include "ovalues.h"

#include "fileutil.h"
#include "inifile.h"
#include "runerror.h"

#include <QFileInfo>

namespace {

const QString &CacheSection()
{
    static const QString section = QStringLiteral("OPUSRESULT");
    return section;
}

#define OV_FIELD(name) tOValuesField{QLatin1StringView(#name), &tOValues::name}

} // namespace

const std::array<tOValuesField, kOValuesFieldCount> &OValuesFields()
{
    static const std::array<tOValuesField, kOValuesFieldCount> fields = {
        OV_FIELD(Filename),    OV_FIELD(Ephemeris),   OV_FIELD(Software),    OV_FIELD(StartTime),
        OV_FIELD(EndTime),     OV_FIELD(InFile),      OV_FIELD(ObsUsed),     OV_FIELD(AntName),
        OV_FIELD(FixedAMB),    OV_FIELD(RefFrame1),   OV_FIELD(RefFrame2),   OV_FIELD(ARP),
        OV_FIELD(ORMS),        OV_FIELD(X_n3),        OV_FIELD(Y_n3),        OV_FIELD(Z_n3),
        OV_FIELD(dX_n3),       OV_FIELD(dY_n3),       OV_FIELD(dZ_n3),       OV_FIELD(X_ig),
        OV_FIELD(Y_ig),        OV_FIELD(Z_ig),        OV_FIELD(dX_ig),       OV_FIELD(dY_ig),
        OV_FIELD(dZ_ig),       OV_FIELD(Lat1),        OV_FIELD(Lat1RMS),     OV_FIELD(Lat2),
        OV_FIELD(Lat2RMS),     OV_FIELD(Lon1),        OV_FIELD(Lon1RMS),     OV_FIELD(Lon2),
        OV_FIELD(Lon2RMS),     OV_FIELD(EHeight1),    OV_FIELD(EHeight1RMS), OV_FIELD(EHeight2),
        OV_FIELD(EHeight2RMS), OV_FIELD(OrthoH),      OV_FIELD(OrthoRMS),    OV_FIELD(UTMX),
        OV_FIELD(UTMY),        OV_FIELD(SPCX),        OV_FIELD(SPCY),        OV_FIELD(SiteList),
    };
    return fields;
}

const std::array<tOValuesField, kOValuesFieldCount> &CacheKeyOrder()
{
    // Not the record's order: ARP and ORMS come before AntName, and the frames follow the ECEF
    // keys. Existing cache files are laid out this way.
    static const std::array<tOValuesField, kOValuesFieldCount> fields = {
        OV_FIELD(Filename),    OV_FIELD(Ephemeris),   OV_FIELD(Software),    OV_FIELD(StartTime),
        OV_FIELD(EndTime),     OV_FIELD(InFile),      OV_FIELD(ObsUsed),     OV_FIELD(ARP),
        OV_FIELD(ORMS),        OV_FIELD(AntName),     OV_FIELD(FixedAMB),    OV_FIELD(X_n3),
        OV_FIELD(Y_n3),        OV_FIELD(Z_n3),        OV_FIELD(dX_n3),       OV_FIELD(dY_n3),
        OV_FIELD(dZ_n3),       OV_FIELD(X_ig),        OV_FIELD(Y_ig),        OV_FIELD(Z_ig),
        OV_FIELD(dX_ig),       OV_FIELD(dY_ig),       OV_FIELD(dZ_ig),       OV_FIELD(RefFrame1),
        OV_FIELD(RefFrame2),   OV_FIELD(Lat1),        OV_FIELD(Lat1RMS),     OV_FIELD(Lat2),
        OV_FIELD(Lat2RMS),     OV_FIELD(Lon1),        OV_FIELD(Lon1RMS),     OV_FIELD(Lon2),
        OV_FIELD(Lon2RMS),     OV_FIELD(EHeight1),    OV_FIELD(EHeight1RMS), OV_FIELD(EHeight2),
        OV_FIELD(EHeight2RMS), OV_FIELD(OrthoH),      OV_FIELD(OrthoRMS),    OV_FIELD(UTMX),
        OV_FIELD(UTMY),        OV_FIELD(SPCX),        OV_FIELD(SPCY),        OV_FIELD(SiteList),
    };
    return fields;
}

bool IsEmptyRecord(const tOValues &v)
{
    for (const tOValuesField &f : OValuesFields())
        if (f.Member != &tOValues::Filename && !(v.*f.Member).isEmpty())
            return false;
    return true;
}

QString CacheFileName(const QString &reportName)
{
    return reportName + QStringLiteral(".tkcf");
}

void WriteCacheFile(const QString &cacheName, const tOValues &values)
{
    try {
        IniFile ini(cacheName);
        for (const tOValuesField &f : CacheKeyOrder())
            ini.WriteString(CacheSection(), QString(f.Name), values.*f.Member);
        // A cache file is derived data: a run that stops half way leaves at worst an empty one,
        // which ReadCacheFile takes as stale. Syncing every file would cost more than parsing.
        ini.UpdateFile(IniFile::Durability::Unsynced);
    } catch (const IniFileError &e) {
        throw RunError(QString::fromUtf8(e.what()));
    }
}

bool ReadCacheFile(const QString &cacheName, tOValues &values)
{
    // A missing or unreadable cache reads as no lines, and so as no record (below).
    const IniFile ini(cacheName);
    // One pass over the section instead of a lookup per key: every cached run reads 44 keys.
    const QHash<QString, QString> section = ini.ReadSectionValues(CacheSection());
    // Every cache file written holds the section with its keys; an empty file (left by a crash
    // before the text reached the disk), one that cannot be read, or one of other content is
    // no record of the report.
    if (section.isEmpty())
        return false;
    for (const tOValuesField &f : CacheKeyOrder()) {
        const auto it = section.constFind(QString(f.Name).toCaseFolded());
        if (it != section.constEnd())
            values.*f.Member = it.value();
    }
    return true;
}

void ClearCache(const QString &folder)
{
    DeleteFilesByExt(folder, QStringLiteral(".tkcf"));
}
