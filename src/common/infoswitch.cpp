/*
 * Turns the command line into a list of strings, looks for the first information switch in it and
 * prints the matching lines. The search and the choice of lines touch no stream; only the last
 * function writes.
 */
#include "infoswitch.h"

#include "version.h"

#include <QTextStream>

InfoSwitch FindInfoSwitch(const QStringList &args, const QStringList &takesValue)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Tested first, so a value is skipped before it can match: with "+p" in `takesValue`, "+p
        // -h" moves `i` from 0 to 1, the loop steps to 2 and the answer is None. A value switch at
        // the very end just ends the loop.
        if (takesValue.contains(a))
            ++i;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return InfoSwitch::Help;
        else if (a == QLatin1String("--version"))
            return InfoSwitch::Version;
    }
    return InfoSwitch::None;
}

QString VersionLine(const QString &program)
{
    // FileVersion, the item the About box and the window title show.
    return program + QLatin1Char(' ') + VersionInfoItem(3, false);
}

QStringList InfoLines(InfoSwitch which, const QString &program, const QStringList &usage)
{
    switch (which) {
    case InfoSwitch::Help:
        return usage;
    case InfoSwitch::Version:
        return {VersionLine(program)};
    case InfoSwitch::None:
        break;
    }
    return {};
}

bool AnswerInfoSwitch(int argc, char **argv, const QStringList &takesValue, const QString &program,
                      const QStringList &usage)
{
    // argv[0] is left out, as a program path must not be matched or taken for a switch.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    const InfoSwitch which = FindInfoSwitch(given, takesValue);
    if (which == InfoSwitch::None)
        return false;
    QTextStream out(stdout);
    for (const QString &line : InfoLines(which, program, usage))
        out << line << '\n';
    out.flush();
    return true;
}
