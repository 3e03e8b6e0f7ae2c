#include "desktopwindow.h"

#include "guisupport.h"
#include "inifile.h"
#include "recentlist.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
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
#include <QTimer>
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

// A window manager knows a new window's frame only once the window is mapped, and some put the
// inside of the window at the position asked for the frame, pushing the title bar up by its
// height: at the top of the screen, off it, where it cannot be grabbed. Once the frame is known
// (at most two seconds after showing), the window is moved again so that its frame is where it was
// asked to be. Where no frame ever shows (offscreen), nothing is done.
class FrameKeeper : public QObject
{
public:
    FrameKeeper(QWidget *window, const QPoint &framePos) : QObject(window), m_window(window), m_pos(framePos)
    {
        setObjectName(QStringLiteral("FrameKeeper"));
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &FrameKeeper::Check);
        window->installEventFilter(this);
        if (window->isVisible())
            m_timer.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_timer.isActive()) {
            m_tries = 0;
            m_timer.start();
        }
        return false;
    }

private:
    void Check()
    {
        const QRect frame = m_window->frameGeometry();
        if (frame != m_window->geometry()) {
            if (frame.topLeft() != m_pos)
                m_window->move(m_pos);
        } else if (++m_tries < 40) {
            return;
        }
        m_timer.stop();
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    QPoint m_pos;
    QTimer m_timer;
    int m_tries = 0;
};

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
    delete window->findChild<FrameKeeper *>(QStringLiteral("FrameKeeper"), Qt::FindDirectChildrenOnly);
    new FrameKeeper(window, place.topLeft());
}

QRect PlacementToKeep(const QRect &frame, const QRect &inside)
{
    return QRect(frame.topLeft(), inside.size());
}

QRect PlacementToKeep(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    if (window->isMaximized() || window->isFullScreen()) {
        // The normal geometry is the inside; its frame lies around it as the current one does.
        const QRect normal = window->normalGeometry();
        if (normal.isValid())
            return QRect(normal.topLeft() - (inside.topLeft() - frame.topLeft()), normal.size());
    }
    return PlacementToKeep(frame, inside);
}

namespace {

// How wide an entry of a recent-entries drop-down may be: about 80 characters of its font, at most
// half the screen. Longer ones lose their middle.
int RecentEntryWidth(const QWidget *menu)
{
    const QFontMetrics fm(menu->font());
    int width = fm.averageCharWidth() * 80;
    if (const QScreen *screen = menu->screen())
        width = std::min(width, screen->availableGeometry().width() / 2);
    return width;
}

} // namespace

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
        menu->setToolTipsVisible(true);
        const int width = RecentEntryWidth(menu);
        const QFontMetrics fm(menu->font());
        for (const QString &entry : list) {
            QString shown = fm.elidedText(entry, Qt::ElideMiddle, width);
            // "&" in a name is no mnemonic.
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction *action = menu->addAction(shown);
            action->setData(entry);
            // In full, a name to a line.
            action->setToolTip(RecentEntryNames(entry).join(QLatin1Char('\n')));
        }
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

QFont FixedPitchFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setFamilies({QStringLiteral("Courier New"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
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
