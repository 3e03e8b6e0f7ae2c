#pragma once
// "--help", "-h" and "--version": what each program answers on standard output before it opens
// anything, with or without a display, and without reading or writing its settings.
#include <QString>
#include <QStringList>

enum class InfoSwitch { None, Help, Version };

// The first of "--help", "-h" (Help) and "--version" (Version) among `args` (without the program
// path), each as an argument of its own and compared exactly ("--HELP" is none). An argument that
// follows one of `takesValue` is that switch's value, whatever it reads like ("+p -h" names a
// project).
InfoSwitch FindInfoSwitch(const QStringList &args, const QStringList &takesValue = {});

// The one line "--version" prints: the program's name and the FileVersion of its version table,
// as in "quorvel 1.0.0.1".
QString VersionLine(const QString &program);

// What answers `which`: `usage` for Help, VersionLine(program) for Version, nothing for None.
QStringList InfoLines(InfoSwitch which, const QString &program, const QStringList &usage);

// For main(), before anything else: when the command line holds one of the switches, writes its
// lines to standard output and answers true (the program then ends with 0); otherwise answers false
// and writes nothing.
bool AnswerInfoSwitch(int argc, char **argv, const QStringList &takesValue, const QString &program,
                      const QStringList &usage);
