#include "quorveloptions.h"

#include "fileutil.h"
#include "inifile.h"
#include "recentlist.h"
#include "textutil.h"
#include "version.h"

#include <exception>

// The wildcard search lives with the other file searches of the uploader.
#include "filesearch.h"

namespace {

const QString kForm = QStringLiteral("FORM");
const QString kOptions = QStringLiteral("OPTIONS");

void Say(const std::function<void(const QString &)> &to, const QString &text)
{
    if (to)
        to(text);
}

} // namespace

void ReadQuorvelSettings(const QString &iniName, WindowPlacement &placement, QuorvelOptions &options)
{
    try {
        const IniFile ini(iniName);
        placement.top = ini.ReadInteger(kForm, QStringLiteral("Top"), placement.top);
        placement.left = ini.ReadInteger(kForm, QStringLiteral("Left"), placement.left);
        placement.height = ini.ReadInteger(kForm, QStringLiteral("Height"), placement.height);
        placement.width = ini.ReadInteger(kForm, QStringLiteral("Width"), placement.width);
        options.email = ini.ReadString(kOptions, QStringLiteral("EMail"), options.email);
        options.extended = ini.ReadBool(kOptions, QStringLiteral("ExtendedOutput"), options.extended);
        options.projectId = ini.ReadString(kOptions, QStringLiteral("Project"), options.projectId);
        options.debug = ini.ReadBool(kOptions, QStringLiteral("Debug"), options.debug);
        options.test = ini.ReadBool(kOptions, QStringLiteral("TestMode"), options.test);
        options.inc = ini.ReadString(kOptions, QStringLiteral("Inc"), options.inc);
        options.exc = ini.ReadString(kOptions, QStringLiteral("Exc"), options.exc);
        options.saveLogFile = ini.ReadBool(kOptions, QStringLiteral("SaveLogFile"), options.saveLogFile);
        options.recentFiles = ReadRecent(ini, QStringLiteral("RECENT"), QStringLiteral("File"));
    } catch (const std::exception &) {
        // An unreadable settings file leaves the designed values in place.
    }
}

bool WriteQuorvelSettings(const QString &iniName, const WindowPlacement &placement,
                          const QuorvelOptions &options, QString *error)
{
    if (error)
        error->clear();
    try {
        IniFile ini(iniName);
        if (placement.write) {
            ini.WriteInteger(kForm, QStringLiteral("Top"), placement.top);
            ini.WriteInteger(kForm, QStringLiteral("Left"), placement.left);
            ini.WriteInteger(kForm, QStringLiteral("Height"), placement.height);
            ini.WriteInteger(kForm, QStringLiteral("Width"), placement.width);
        }
        ini.WriteString(kOptions, QStringLiteral("Filename"), options.filename);
        ini.WriteString(kOptions, QStringLiteral("EMail"), options.email);
        ini.WriteBool(kOptions, QStringLiteral("ExtendedOutput"), options.extended);
        ini.WriteString(kOptions, QStringLiteral("Project"), options.projectId);
        ini.WriteBool(kOptions, QStringLiteral("Debug"), options.debug);
        ini.WriteBool(kOptions, QStringLiteral("TestMode"), options.test);
        ini.WriteString(kOptions, QStringLiteral("Inc"), options.inc);
        ini.WriteString(kOptions, QStringLiteral("Exc"), options.exc);
        ini.WriteBool(kOptions, QStringLiteral("SaveLogFile"), options.saveLogFile);
        WriteRecent(ini, QStringLiteral("RECENT"), QStringLiteral("File"), options.recentFiles);
        ini.UpdateFile();
        return true;
    } catch (const std::exception &e) {
        // The program is closing: a settings file that cannot be written must not stop it, but
        // the user hears of it (the text names the file and the reason).
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        if (error)
            *error = QStringLiteral("Unable to write to ") + iniName;
        return false;
    }
}

QString BannerLine()
{
    return QStringLiteral("Quorvel ") + VersionString() +
           QStringLiteral("  Submits RINEX observation files to NGS OPUS for land surveyors.");
}

QStringList UsageLines()
{
    return {
        QStringLiteral("--"),
        QStringLiteral("Command Line Syntax"),
        QStringLiteral("  Quorvel [options] filename1 [[filename2] .. [filenameN]]"),
        QStringLiteral("    options "),
        QStringLiteral("          -e surveyor@firm.us      specify user email"),
        QStringLiteral("          -p                       not an OPUS project (default)"),
        QStringLiteral("          +p projectID             is an OPUS project with specified ID"),
        QStringLiteral("          -x +x                    standard / extended output"),
        QStringLiteral("          -a                       ignore lack of antenna specification in RINEX"),
        QStringLiteral("          +r                       recurse subfolders"),
        QStringLiteral("          -d  +d ss                clear / set interfile delay to ss seconds"),
        QStringLiteral("          -t  +t                   clear / set test mode"),
        QStringLiteral("          -inc                     clear included station list"),
        QStringLiteral("          +inc \"abcd,efgh\"         include stations"),
        QStringLiteral("          -exc                     clear excluded station list"),
        QStringLiteral("          +exc \"ijkl,mnop\"         excluded stations"),
        QStringLiteral("          +log -log                enable / disable html log of server results to "
                       "folder with OBS file."),
        QStringLiteral("          --help -h                show this text and end"),
        QStringLiteral("          --version                show the version and end"),
        QStringLiteral("          filename_                an explicit filename or a wildecard"),
        QStringLiteral("NOTE: As of 1 September 2018 it is no longer possible to submit observation files "
                       "from Windows XP."),
        QStringLiteral("      Contact the NGS for assistance or questions with this issue."),
        QStringLiteral("--"),
    };
}

QStringList ValueSwitches()
{
    return {QStringLiteral("-e"), QStringLiteral("+e"),   QStringLiteral("+d"),
            QStringLiteral("+p"), QStringLiteral("+inc"), QStringLiteral("+exc")};
}

QString MissingRecentFilesLine(const QString &entry)
{
    const QStringList names = RecentEntryNames(entry);
    QStringList missing;
    for (const QString &name : names) {
        if (HasWildcard(name)) {
            const QString found = FindMatchingFiles(name, false, Reporter());
            if (RecentEntryNames(found).isEmpty())
                missing << name + QStringLiteral(" (no match)");
        } else if (!SafeFileExists(name)) {
            missing << name;
        }
    }
    if (missing.isEmpty())
        return QString();
    if (names.size() == 1)
        return QStringLiteral("!!! Not found any more: ") + missing.first();
    return QStringLiteral("!!! Not found any more (") + QString::number(missing.size())
           + QStringLiteral(" of ") + QString::number(names.size())
           + QStringLiteral(" in this recent entry): ") + missing.join(QStringLiteral(", "));
}

void ReadCommandLine(const QStringList &args, QuorvelOptions &options, CommandLine &cl,
                     const Reporter &report)
{
    cl = CommandLine();
    const auto dbg = [&](const QString &s) { Say(report.debug, s); };
    const auto err = [&](const QString &s) { Say(report.log, s); };

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A value switch takes the next argument; past the last one the value is empty.
        const auto value = [&]() {
            ++i;
            return i < args.size() ? args.at(i) : QString();
        };
        if (a == QLatin1String("-7dl")) {
            cl.k7dl = true;
            dbg(QStringLiteral(" Passing from k70 tool."));
        } else if (a == QLatin1String("-t")) {
            options.test = false;
            cl.testSwitch = true;
            dbg(QStringLiteral(" Test mode disabled."));
        } else if (a == QLatin1String("+t")) {
            options.test = true;
            cl.testSwitch = true;
            dbg(QStringLiteral(" Test mode enabled."));
        } else if (a == QLatin1String("-e") || a == QLatin1String("+e")) {
            options.email = value();
            dbg(QStringLiteral(" eMail loaded from command line: '") + options.email + QStringLiteral("'."));
        } else if (a == QLatin1String("-p")) {
            options.projectId.clear();
        } else if (a == QLatin1String("-d")) {
            options.ifDelay = QStringLiteral("0.0");
            dbg(QStringLiteral(" Intra File Delay cleared."));
        } else if (a == QLatin1String("+d")) {
            options.ifDelay = value();
            dbg(QStringLiteral(" Intra File Delay set: ") + options.ifDelay);
        } else if (a == QLatin1String("+p")) {
            options.projectId = value();
            dbg(QStringLiteral(" Project Name '") + options.projectId +
                QStringLiteral("' loaded from command line."));
        } else if (a == QLatin1String("-x")) {
            options.extended = false;
            dbg(QStringLiteral(" Extended output disabled from command line."));
        } else if (a == QLatin1String("+x")) {
            options.extended = true;
            dbg(QStringLiteral(" Extended output enabled from command line."));
        } else if (a == QLatin1String("-a")) {
            cl.ignoreAnt = true;
            dbg(QStringLiteral(" Lack of Antenna definition in RINEX ignored. -a found on command line."));
        } else if (a == QLatin1String("+r")) {
            cl.recurse = true;
            dbg(QStringLiteral(" Folder recursion enabled. +r found on command line."));
        } else if (a == QLatin1String("-inc")) {
            options.inc.clear();
            dbg(QStringLiteral(" Included station list cleared."));
        } else if (a == QLatin1String("+inc")) {
            options.inc = AsciiUpper(Unquote(value()));
            dbg(QStringLiteral(" Included station list loaded: '") + options.inc + QStringLiteral("'"));
        } else if (a == QLatin1String("-exc")) {
            options.exc.clear();
            dbg(QStringLiteral(" Excluded station list cleared."));
        } else if (a == QLatin1String("+exc")) {
            options.exc = AsciiUpper(Unquote(value()));
            dbg(QStringLiteral(" Excluded station list loaded: '") + options.exc + QStringLiteral("'"));
        } else if (a == QLatin1String("-log")) {
            options.saveLogFile = false;
            dbg(QStringLiteral(" Turned OFF HTML Log File of results"));
        } else if (a == QLatin1String("+log")) {
            options.saveLogFile = true;
            dbg(QStringLiteral(" Turned ON HTML Log File of results"));
        } else {
            // A file name or a wildcard; even one that turns out missing asks for an automatic run.
            cl.autoRun = true;
            cl.fileArgument = true;
            const QString name = Unquote(a);
            if (HasWildcard(a)) {
                cl.wildcard = true;
                dbg(QStringLiteral("START Wildcard File Search: ") + name);
                AppendWithSemicolon(cl.fileList, FindMatchingFiles(name, cl.recurse, report));
                dbg(QStringLiteral("END   Wildcard File Search"));
            } else if (SafeFileExists(name)) {
                AppendWithSemicolon(cl.fileList, name);
                dbg(QStringLiteral(" File to process '") + name + QStringLiteral("' found on command line."));
            } else {
                err(QStringLiteral("File (from command line) not found: ") + name);
                ++cl.missingFiles;
            }
        }
    }

    if (!cl.fileList.isEmpty()) {
        QString rest = cl.fileList;
        QString first;
        NextToken(rest, QStringLiteral(";"), first);
        options.filename = first;
    }
    if (options.email.isEmpty())
        cl.autoRun = false;
    if (!options.email.contains(QLatin1Char('@'))) {
        cl.autoRun = false;
        err(QStringLiteral("Email address '") + options.email + QStringLiteral("' is probably bad!"));
    }
    if (cl.autoRun)
        dbg(QStringLiteral(" Automatic processing triggered by filename on command line."));
}

ChainCheck CheckChainedStart(QuorvelOptions &options, CommandLine &cl)
{
    if (!cl.k7dl)
        return ChainCheck::NotChained;
    if (!cl.autoRun)
        return ChainCheck::NoAutoRun;
    QString rest = cl.fileList;
    QString first;
    NextToken(rest, QStringLiteral(";"), first);
    cl.fileList = first;
    options.filename = first;
    // The search has already replaced a wildcard by its matches, so the first queued name rarely
    // shows one; the arguments as given decide.
    if (cl.wildcard || HasWildcard(first))
        return ChainCheck::Wildcard;
    // The download tool runs us unattended: no test runs, no debug noise, and always a reply file.
    options.ifDelay = QStringLiteral("0.0");
    options.test = false;
    options.debug = false;
    options.saveLogFile = true;
    return ChainCheck::Locked;
}

QString ChainErrorText(ChainCheck check)
{
    switch (check) {
    case ChainCheck::NoAutoRun:
        return QStringLiteral("Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?");
    case ChainCheck::Wildcard:
        return QStringLiteral("Quorvel: Wildcards are not allowed when chained from Ondra download tools!");
    default:
        return QString();
    }
}
