/*
 * Keeps the program's state between starts in an INI file and turns the command line into options,
 * with no widget involved. The caller gets the file name from TalliskSettingsPath, fills a
 * TalliskSettings with ReadTalliskSettings and hands that same state back as `before` when it
 * saves, so that WriteTalliskSettings can tell its own changes from those of other runs. Command
 * line switches are laid over the stored values in between. How far each mail source was imported
 * goes into the same file by a path of its own, written at once. Lock files and lists of seen
 * messages lie beside it under hashed names.
 */
#include "talliskconfig.h"

#include "fileutil.h"
#include "inifile.h"
#include "knownfolders.h"
#include "maildecode.h"
#include "recentlist.h"
#include "rundriver.h"
#include "textutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {
const QString kOptions = QStringLiteral("OPTIONS");
// A different section from OPTIONS despite the likeness; joining the two names would lose the
// stored UseCache.
const QString kOption = QStringLiteral("OPTION");
const QString kForm = QStringLiteral("FORM");
const QString kRecent = QStringLiteral("RECENT");
const QString kRecentPrefix = QStringLiteral("Path");
const QString kMail = QStringLiteral("MAIL");

// An INI key for a mail source: "=" would end the key and brackets open a section.
QString MailKey(const QString &source)
{
    // The source goes in without its password, so a changed password still finds the same mark.
    QString key = ShownMailSource(source.trimmed());
    // "%" has to be replaced first, or the escapes added after it would be escaped again. It also
    // keeps keys apart: "a=b" becomes "a%3Db", while a literal "a%3Db" becomes "a%253Db".
    key.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char('='), QLatin1String("%3D"))
        .replace(QLatin1Char('['), QLatin1String("%5B"))
        .replace(QLatin1Char(']'), QLatin1String("%5D"))
        .replace(QLatin1Char(';'), QLatin1String("%3B"));
    return key;
}
} // namespace

// The name follows the program file, so a copy under another name keeps settings of its own.
QString TalliskSettingsPath(const QString &programFile)
{
    return DefaultAppDataFolder() + QStringLiteral("Tallisk") + PathDelimiter() +
           ChangeFileExt(QFileInfo(programFile).fileName(), QStringLiteral(".ini"));
}

void ReadTalliskSettings(const QString &iniName, TalliskSettings &s)
{
    // Each value is passed as its own default. The window relies on this for the placement: it
    // presets a number no window has, and finds it unchanged when the key is absent.
    const IniFile ini(iniName);
    s.Path = ini.ReadString(kOptions, QStringLiteral("Path"), s.Path);
    s.OutputFolder = ini.ReadString(kOptions, QStringLiteral("OutputFolder"), s.OutputFolder);
    s.Debug = ini.ReadBool(kOptions, QStringLiteral("Debug"), s.Debug);
    s.ECEF = ini.ReadBool(kOptions, QStringLiteral("ECEF"), s.ECEF);
    s.SaveChart = ini.ReadBool(kOptions, QStringLiteral("SaveChart"), s.SaveChart);
    s.MailSource = ini.ReadString(kOptions, QStringLiteral("MailSource"), s.MailSource);
    // The cache switch has always lived in a section of its own.
    s.UseCache = ini.ReadBool(kOption, QStringLiteral("UseCache"), s.UseCache);
    s.Top = ini.ReadInteger(kForm, QStringLiteral("Top"), s.Top);
    s.Left = ini.ReadInteger(kForm, QStringLiteral("Left"), s.Left);
    s.Height = ini.ReadInteger(kForm, QStringLiteral("Height"), s.Height);
    s.Width = ini.ReadInteger(kForm, QStringLiteral("Width"), s.Width);
    // No default here: the list in `s` is replaced even when the file holds none.
    s.RecentPaths = ReadRecent(ini, kRecent, kRecentPrefix);
}

void WriteTalliskSettings(const QString &iniName, const TalliskSettings &s, const TalliskSettings *before)
{
    ForceFileFolder(iniName);
    // Read now, not at start: another run may have changed keys since (a cron run's mail source),
    // and only what this one changed replaces them.
    IniFile ini(iniName);
    // Set by each write below; it decides at the end whether the file is touched at all.
    bool changed = false;
    // This rule is shared by the three helpers. Say the session read Path A and another run has
    // since stored B: if the session still has A, nothing is written and B stays; if it now has C,
    // C replaces B. A key missing from the file is written even when unchanged.
    const auto text = [&](const QString &section, const QString &key, const QString &value, const QString &was) {
        if (!before || value != was || !ini.ValueExists(section, key)) {
            ini.WriteString(section, key, value);
            changed = true;
        }
    };
    const auto flag = [&](const QString &section, const QString &key, bool value, bool was) {
        if (!before || value != was || !ini.ValueExists(section, key)) {
            ini.WriteBool(section, key, value);
            changed = true;
        }
    };
    const auto number = [&](const QString &key, int value, int was) {
        if (!before || value != was || !ini.ValueExists(kForm, key)) {
            ini.WriteInteger(kForm, key, value);
            changed = true;
        }
    };
    // Only gives `b` something to refer to when there is no `before`. Its values decide nothing,
    // because each test below checks `before` first.
    const TalliskSettings none;
    const TalliskSettings &b = before ? *before : none;
    text(kOptions, QStringLiteral("Path"), s.Path, b.Path);
    text(kOptions, QStringLiteral("OutputFolder"), s.OutputFolder, b.OutputFolder);
    flag(kOptions, QStringLiteral("Debug"), s.Debug, b.Debug);
    flag(kOptions, QStringLiteral("ECEF"), s.ECEF, b.ECEF);
    flag(kOptions, QStringLiteral("SaveChart"), s.SaveChart, b.SaveChart);
    // A password typed into an IMAP URL is for this session only.
    text(kOptions, QStringLiteral("MailSource"), ShownMailSource(s.MailSource), ShownMailSource(b.MailSource));
    flag(kOption, QStringLiteral("UseCache"), s.UseCache, b.UseCache);
    // Skipping the calls also skips the rule for missing keys, so a file without a placement stays
    // without one.
    if (s.WithPlacement) {
        number(QStringLiteral("Top"), s.Top, b.Top);
        number(QStringLiteral("Left"), s.Left, b.Left);
        number(QStringLiteral("Height"), s.Height, b.Height);
        number(QStringLiteral("Width"), s.Width, b.Width);
    }
    // With no earlier state, or no stored list to merge with, the session's list is written as it
    // stands.
    if (!before || (!s.RecentPaths.isEmpty() && !ini.SectionExists(kRecent))) {
        WriteRecent(ini, kRecent, kRecentPrefix, s.RecentPaths);
        changed = true;
    } else if (s.RecentPaths != b.RecentPaths) {
        // The folders this session put in front, in front of the list as it is now, which
        // another run may have added to meanwhile.
        const qsizetype oldFirst = b.RecentPaths.isEmpty() ? -1 : s.RecentPaths.indexOf(b.RecentPaths.first());
        // Entries ahead of the old first one are this session's. With [A, B] before and [D, C, A,
        // B] now, A is at 2, so two were added. If the old first entry is gone, or there was none,
        // the whole list counts as added.
        const qsizetype added = oldFirst < 0 ? s.RecentPaths.size() : oldFirst;
        QStringList merged = ReadRecent(ini, kRecent, kRecentPrefix);
        // Backwards, because each call puts its folder in front: C goes in first, then D, which
        // leaves D ahead of C as in the session's list.
        for (qsizetype i = added - 1; i >= 0; --i)
            merged = AddRecent(merged, s.RecentPaths.at(i));
        WriteRecent(ini, kRecent, kRecentPrefix, merged);
        changed = true;
    }
    // Without a change the file is not rewritten, and a save that has nothing to say cannot fail
    // on a read-only file.
    if (changed)
        ini.UpdateFile();
}

QString RunLockFile(const QString &iniName, const QString &folder)
{
    // The folder's real name: two names of one folder (a link, a relative name) share its lock.
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : folder);
    QString name = info.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute name then
    // stands in, so "/a/../b" still gives the same lock as "/b".
    if (name.isEmpty())
        name = QDir::cleanPath(info.absoluteFilePath());
    // The hash turns a path of whatever length, with its separators, into 16 characters fit for a
    // file name.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // Two runs meet at one lock only when their settings files lie in the same folder.
    return QFileInfo(iniName).absolutePath() + QStringLiteral("/run-") + QString::fromLatin1(hash)
           + QStringLiteral(".lock");
}

QStringList TalliskUsageLines()
{
    // Nothing ties this text to ApplyTalliskCommandLine: a switch added or changed there needs its
    // line here too.
    return {
        QStringLiteral("Command Line Argurments: "),
        QStringLiteral("  -d  +d                disable / enable debug"),
        QStringLiteral("  -c  +c                disable / enable cache"),
        QStringLiteral("  --c                   clear cache prior to running"),
        QStringLiteral("  -e  +e                disable / enable ECEF summary"),
        QStringLiteral("  -g  +g                disable / enable chart SUMMARY.svg"),
        QStringLiteral("  +m SOURCE  -m         import OPUS e-mails before each run from SOURCE: an mbox"),
        QStringLiteral("                        file, a Maildir folder or imaps://user@host[:port]/Folder"),
        QStringLiteral("                        / no mail source"),
        QStringLiteral("  --insecure-imap       allow an imap:// SOURCE without TLS for this run"),
        QStringLiteral("  +o FOLDER  -o         write SUMMARY.prn and SUMMARY.svg into FOLDER"),
        QStringLiteral("                        / into the report folder"),
        QStringLiteral("  \"path to process\"     path to process, enclosed in quotes if needed"),
        QStringLiteral("  --help  -h            show this text and end"),
        QStringLiteral("  --version             show the version and end"),
        QStringLiteral("if a valid path is specified, will automatically run."),
        QString(),
    };
}

QStringList TalliskLibraries()
{
    // qVersion() gives the Qt loaded at run time, which may be newer than the one built against.
    // Qt Charts is listed under the same number.
    const QString qt = QString::fromLatin1(qVersion());
    return QStringList{QStringLiteral("Qt ") + qt, QStringLiteral("Qt Charts ") + qt} + MailLibraries();
}

QString DroppedFolder(const QStringList &files)
{
    // An entry that is neither is passed over rather than ending the search: a picture followed by
    // the folder /r gives "/r/". The window calls this on entering and on dropping, and refuses
    // the drag when the result is empty.
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.isDir())
            return AddBackslash(info.absoluteFilePath());
        if (info.isFile() && IsReportFileName(info.fileName()))
            return AddBackslash(info.absolutePath());
    }
    return QString();
}

void ApplyTalliskCommandLine(const QStringList &args, TalliskCommandLine &cl,
                             const std::function<void(const QString &)> &log)
{
    // These two describe this command line alone and start off. The other options keep what the
    // caller put in, so a switch that is not given leaves the stored setting in force. Rejected is
    // only appended to, so the caller passes a fresh structure.
    cl.AutoRun = false;
    cl.ClearCache = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("+m")) {
            // As the last argument the switch has nothing to take, and the earlier value stays.
            if (i + 1 >= args.size()) {
                log(QStringLiteral("!!!!! +m needs a mail source after it; the mail source is left as it was."));
                continue;
            }
            // The increment uses up the next argument whatever it looks like: after "+m -d" the
            // source is "-d" and debug is left alone.
            cl.MailSource = Unquote(args[++i]);
            // Logged through ShownMailSource, because the source as given may hold a password and
            // the log also goes to standard error.
            log(QStringLiteral(" Mail source '") + ShownMailSource(cl.MailSource) + QStringLiteral("' set from command line +m."));
        } else if (arg == QLatin1String("-m")) {
            cl.MailSource.clear();
            log(QStringLiteral(" Mail source cleared from command line -m."));
        } else if (arg == QLatin1String("+o")) {
            if (i + 1 >= args.size()) {
                log(QStringLiteral("!!!!! +o needs a folder after it; the output folder is left as it was."));
                continue;
            }
            const QString folder = Unquote(args[++i]);
            // Empty stays empty, since that stands for the report folder; a delimiter is added
            // only to a real name.
            cl.OutputFolder = folder.isEmpty() ? QString() : AddBackslash(folder);
            log(QStringLiteral(" Output folder '") + cl.OutputFolder + QStringLiteral("' set from command line +o."));
        } else if (arg == QLatin1String("-o")) {
            cl.OutputFolder.clear();
            log(QStringLiteral(" Output folder cleared from command line -o: the summary goes to the report folder."));
        } else if (arg == QLatin1String("--insecure-imap")) {
            // TalliskSettings has no such field, so this never reaches the settings file.
            cl.InsecureImap = true;
            log(QStringLiteral(" imap:// without TLS allowed for this run, --insecure-imap found on command line."));
        } else if (arg == QLatin1String("-d")) {
            cl.Debug = false;
            log(QStringLiteral(" Debug disabled from command line -d."));
        } else if (arg == QLatin1String("+d")) {
            cl.Debug = true;
            log(QStringLiteral(" Debug enabled from command line +d."));
        } else if (arg == QLatin1String("-c")) {
            cl.UseCache = false;
            log(QStringLiteral(" Cache disabled from command line -c."));
        } else if (arg == QLatin1String("+c")) {
            cl.UseCache = true;
            log(QStringLiteral(" Cache enabled from command line +c."));
        } else if (arg == QLatin1String("--c")) {
            // Only noted here. The window clears the cache when its automatic run starts, which
            // takes a valid folder on the same command line.
            cl.ClearCache = true;
            log(QStringLiteral(" Cache will be cleared prior to running, --c found on command line."));
        } else if (arg == QLatin1String("-e")) {
            cl.ECEF = false;
            log(QStringLiteral(" ECEF summary disabled."));
        } else if (arg == QLatin1String("+e")) {
            cl.ECEF = true;
            log(QStringLiteral(" ECEF summary enabled."));
        } else if (arg == QLatin1String("-g")) {
            cl.SaveChart = false;
            log(QStringLiteral(" Chart SUMMARY.svg disabled."));
        } else if (arg == QLatin1String("+g")) {
            cl.SaveChart = true;
            log(QStringLiteral(" Chart SUMMARY.svg enabled."));
        } else {
            // Whatever matched no switch ends up here, so a mistyped one such as "-x" is tried as
            // a folder and normally rejected.
            const QString candidate = AddBackslash(Unquote(arg));
            // The existence test resolves a relative name against the current folder; the field
            // keeps it relative.
            if (!candidate.isEmpty() && SafeDirectoryExists(QFileInfo(candidate).absoluteFilePath())) {
                // A later folder replaces an earlier one: with two existing folders named, only
                // the second is processed, in one run.
                cl.AutoRun = true;
                cl.Path = candidate;
                log(QStringLiteral(" Path to process '") + candidate + QStringLiteral("' found on command line."));
            } else {
                // Nothing is logged at this point; the window names these when it has no display
                // and no folder to run on.
                cl.Rejected << arg;
            }
        }
    }
}

QString ReadMailMarkText(const QString &iniName, const QString &source)
{
    const IniFile ini(iniName);
    // An empty text stands for a source never imported.
    return ini.ReadString(kMail, MailKey(source), QString());
}

void WriteMailMarkText(const QString &iniName, const QString &source, const QString &mark)
{
    ForceFileFolder(iniName);
    // Loads the file afresh, changes one key and writes it back. A later WriteTalliskSettings
    // reads the file again before saving, so it starts from a file that already has this mark.
    IniFile ini(iniName);
    ini.WriteString(kMail, MailKey(source), mark);
    ini.UpdateFile();
}

ImapMark ReadMailMark(const QString &iniName, const QString &source)
{
    // Parses what WriteMailMark stored through ImapMarkText; the two text formats have to stay in
    // step.
    return ParseImapMark(ReadMailMarkText(iniName, source));
}

void WriteMailMark(const QString &iniName, const QString &source, const ImapMark &mark)
{
    WriteMailMarkText(iniName, source, ImapMarkText(mark));
}

QString MaildirSeenFile(const QString &iniName, const QString &source)
{
    // Hashes the same key the MAIL section uses, so a new password keeps the list. Changing how
    // MailKey escapes would orphan these files and the stored marks alike.
    const QByteArray hash =
        QCryptographicHash::hash(MailKey(source).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QFileInfo(iniName).absolutePath() + QStringLiteral("/maildir-") + QString::fromLatin1(hash)
           + QStringLiteral(".seen");
}
