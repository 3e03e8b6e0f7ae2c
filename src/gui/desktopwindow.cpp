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
#include <QRegion>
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
        // The whole bar, not just a part to grab it by: the main buttons sit at its ends, and a
        // placement saved under another scale factor often leaves its right end off the screen.
        // Screens side by side may share it.
        QRegion uncovered(QRect(saved.left(), saved.top(), saved.width(), std::min(titleBar, saved.height())));
        for (const QRect &screen : available)
            uncovered -= screen;
        if (uncovered.isEmpty())
            return saved;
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
    window->move(place.topLeft());
    window->resize(place.size().expandedTo(window->minimumSize()));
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
