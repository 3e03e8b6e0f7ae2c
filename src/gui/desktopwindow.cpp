#include "desktopwindow.h"

#include "guisupport.h"
#include "inifile.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {

QString &OpenProgram()
{
    static QString program = QStringLiteral("xdg-open");
    return program;
}

// Handlers still running. Kept reachable and never killed: closing our window must not close the
// viewer that a handler may have become.
QList<QProcess *> &RunningHandlers()
{
    static auto *list = new QList<QProcess *>;
    return *list;
}

} // namespace

QRect PlaceOnScreens(const QRect &saved, const QSize &defaultSize, const QList<QRect> &available,
                     const QRect &primary, int titleBar)
{
    if (saved.isValid()) {
        const QRect bar(saved.left(), saved.top(), saved.width(), std::min(titleBar, saved.height()));
        for (const QRect &screen : available) {
            const QRect common = bar.intersected(screen);
            // The top edge itself must be on the screen, and enough of the bar to grab it.
            if (common.top() == bar.top() && common.width() * 3 >= bar.width() && common.height() > 0)
                return saved;
        }
    }
    QSize size = saved.isValid() ? saved.size() : defaultSize;
    size = size.boundedTo(primary.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(primary.center());
    return placed;
}

void ApplyPlacement(QWidget *window, const QRect &saved, const QSize &defaultSize)
{
    QList<QRect> available;
    for (const QScreen *screen : QGuiApplication::screens())
        available << screen->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect place = PlaceOnScreens(saved, defaultSize, available, primaryArea);
    window->resize(place.size().expandedTo(window->minimumSize()));
    window->move(place.topLeft());
}

QStringList AddRecent(const QStringList &list, const QString &entry, int max)
{
    const QString e = entry.trimmed();
    if (e.isEmpty())
        return list;
    QStringList out{e};
    for (const QString &item : list)
        if (item != e && out.size() < max)
            out << item;
    return out;
}

QStringList ReadRecent(const IniFile &ini, const QString &section, const QString &prefix)
{
    QStringList list;
    for (int i = 1; i <= 10; ++i) {
        const QString value = ini.ReadString(section, prefix + QString::number(i), QString());
        if (value.isEmpty())
            break;
        list << value;
    }
    return list;
}

void WriteRecent(IniFile &ini, const QString &section, const QString &prefix, const QStringList &list)
{
    for (int i = 1; i <= 10; ++i) {
        const QString key = prefix + QString::number(i);
        if (i <= list.size())
            ini.WriteString(section, key, list.at(i - 1));
        else if (ini.ValueExists(section, key))
            ini.WriteString(section, key, QString()); // an empty key ends the list

    }
}

QToolButton *MakeRecentButton(QWidget *parent, QLineEdit *field, std::function<QStringList()> entries,
                              std::function<void(const QString &)> chosen)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(Qt::DownArrow);
    button->setToolTip(QStringLiteral("Recent entries"));
    button->setFocusPolicy(Qt::TabFocus);
    auto *menu = new QMenu(button);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, entries] {
        menu->clear();
        const QStringList list = entries ? entries() : QStringList();
        if (list.isEmpty())
            menu->addAction(QStringLiteral("(none yet)"))->setEnabled(false);
        for (const QString &entry : list)
            menu->addAction(entry)->setData(entry);
    });
    QObject::connect(menu, &QMenu::triggered, field, [field, chosen](QAction *action) {
        const QString entry = action->data().toString();
        if (entry.isEmpty())
            return;
        field->setText(entry);
        if (chosen)
            chosen(entry);
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

void InstallWindowKeys(QWidget *window, QPushButton *mainButton, std::function<bool()> running,
                       std::function<void()> cancel)
{
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *s = new QShortcut(QKeySequence(key), window);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, mainButton, [mainButton] {
            if (mainButton->isVisible() && mainButton->isEnabled())
                mainButton->click();
        });
    }
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, window, [running, cancel] {
        if (running && running() && cancel)
            cancel();
    });
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit, &QShortcut::activated, window, &QWidget::close);
}

QStringList LocalFilesOf(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

QString AboutText(const QString &program, const QString &version, const QStringList &libraries)
{
    QString text = program + QLatin1Char(' ') + version + QStringLiteral("\n\n");
    text += QStringLiteral("Licence: GNU General Public License, version 3 or later (GPL-3.0-or-later).\n"
                           "This program comes with ABSOLUTELY NO WARRANTY.\n\nBuilt with:");
    for (const QString &library : libraries)
        text += QStringLiteral("\n  ") + library;
    return text;
}

void ShowAboutBox(QWidget *parent, const QString &program, const QStringList &libraries)
{
    const QString text = AboutText(program, VersionString(), libraries);
    if (IsOffscreen()) {
        ShowMessageBox(QMessageBox::Information, QStringLiteral("About ") + program, text);
        return;
    }
    QMessageBox::about(parent, QStringLiteral("About ") + program, text);
}

void SetDesktopOpenProgram(const QString &program)
{
    OpenProgram() = program.isEmpty() ? QStringLiteral("xdg-open") : program;
}

void OpenWithDesktop(const QString &fileName, std::function<void(const QString &why)> failed)
{
    auto *process = new QProcess;
    RunningHandlers() << process;
    process->setProgram(OpenProgram());
    process->setArguments({fileName});
    process->setWorkingDirectory(QFileInfo(fileName).absolutePath());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto done = [process] {
        RunningHandlers().removeOne(process);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [process, fileName, failed, done](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed)
            failed(QStringLiteral("The desktop could not open ") + fileName + QStringLiteral(" (") + process->program()
                   + QStringLiteral(" ended with exit code ") + QString::number(code)
                   + QStringLiteral("). Open it by hand."));
        done();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fileName, failed, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (failed)
            failed(QStringLiteral("The desktop could not open ") + fileName + QStringLiteral(" (") + process->program()
                   + QStringLiteral(" could not be started). Open it by hand."));
        done();
    });
    process->start();
}
