// ZIP archives as the uploader unpacks a queued ".zip" item: ExtractZipArchive of the bytes, saved
// as an archive, into a private folder that is emptied again after every input; then once more
// with the header check that a batch runs on each entry straight from the archive.
//
// Besides crashes, the target checks that every file written is a plain file directly inside the
// target folder, named by an entry's base name: nothing lands outside it, whatever the entry names;
// and that with the check, only entries it passed are written.
#include "fuzzsupport.h"
#include "headerchecks.h"

#include "observationstream.h"
#include "scratchfolder.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace {

// One extraction of `archive` into `folder`, with the batch's header check or without, the
// promises checked, and the folder emptied again.
void ExtractAndCheck(const QString &archive, const QString &folder, bool checked)
{
    ExtractOutcome outcome;
    QStringList passed;
    const EntryCheck check = [&passed](ObservationStream &data, const QString &target, const Reporter &r) {
        const RinexHeaderInfo info = ReadRinexHeader(data, target, r);
        fuzz::CheckHeaderResult(info);
        if (info.result)
            passed << target;
        return info.result;
    };
    try {
        outcome =
            ExtractZipArchive(archive, folder, fuzz::QuietReporter(true), checked ? check : EntryCheck());
    } catch (const std::exception &) {
        // A damaged archive may be reported by an exception; the checks below still hold.
    }

    for (const QString &path : std::as_const(outcome.extracted)) {
        FUZZ_CHECK(path.startsWith(folder), "a file written outside the target folder");
        const QString base = path.mid(folder.size());
        FUZZ_CHECK(!base.isEmpty() && !base.contains(QLatin1Char('/')) && base != QLatin1String("..")
                       && base != QLatin1String("."),
                   "a file name that is not a plain base name");
        FUZZ_CHECK(!checked || passed.contains(path), "an entry written that the check did not pass");
        // A later entry of the same base name replaces the file, and takes it away when that
        // entry turns out damaged: a listed file may be gone, but never anything else.
        const QFileInfo info(path);
        FUZZ_CHECK(!info.isSymLink() && (!info.exists() || info.isFile()), "an extracted file that is not a plain file");
    }
    // Nothing but plain files, and none outside the target folder.
    const QFileInfoList left = QDir(fuzz::ScratchFolder()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(left.size() == 2, "something was written beside the target folder");
    const QFileInfoList written =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : written) {
        FUZZ_CHECK(entry.isFile() && !entry.isSymLink(), "a folder or link in the target folder");
        FUZZ_CHECK(::unlink(QFile::encodeName(entry.filePath()).constData()) == 0, "cannot empty the target folder");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString archive = fuzz::ScratchFolder() + QStringLiteral("item.zip");
    static const QString folder = fuzz::ScratchFolder() + QStringLiteral("out/");
    static const bool made = QDir().mkpath(folder);
    FUZZ_CHECK(made, "cannot create the target folder");
    fuzz::WriteFile(archive, data, size);
    ExtractAndCheck(archive, folder, false);
    ExtractAndCheck(archive, folder, true);
    return 0;
}
