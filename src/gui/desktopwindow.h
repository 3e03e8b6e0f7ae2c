#pragma once
// What both main windows do the way desktop programs are expected to: find a place on the
// screens there are, remember recent entries, take the usual keys, accept dropped files, tell
// about themselves, and say so when the desktop cannot open a document.
#include "recentlist.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;
class QWidget;

// Where a window goes. `saved` is the stored outer geometry (a null rect when nothing is stored);
// it is used as it is when its title bar (the top `titleBar` pixels, over its whole width) lies
// on the `available` screen areas (one screen or several side by side). Otherwise the window is
// centred on `primary` at the saved size (or `defaultSize` when none), shrunk to fit that screen.
QRect PlaceOnScreens(const QRect &saved, const QSize &defaultSize, const QList<QRect> &available,
                     const QRect &primary, int titleBar = 30);
// PlaceOnScreens with the screens of this session; moves and resizes `window` (outer geometry),
// and moves it again once its frame is known, should the window manager have put the inside of
// the window where the frame was asked to be.
void ApplyPlacement(QWidget *window, const QRect &saved, const QSize &defaultSize);
// The placement to keep for the next start, as ApplyPlacement takes it back: the corner of the
// window's frame and the size of its inside. Kept so, a placement read and saved again is the
// same whatever the frame and whenever the window manager makes it known; the frame's own size,
// applied as the inside size, would add the frame at every start. `frame` and `inside` are the
// window's outer and inner geometry.
QRect PlacementToKeep(const QRect &frame, const QRect &inside);
// The same for a window; a maximised or full-screen window keeps its normal placement.
QRect PlacementToKeep(const QWidget *window);

// A small drop-down button beside `field` that lists `entries()` when pressed, each shortened in
// the middle to about 80 characters and in full in its tooltip (the names of an entry of several,
// separated by ";", a line each); choosing one puts it into the field and calls `chosen` (when set).
QToolButton *MakeRecentButton(QWidget *parent, QLineEdit *field, std::function<QStringList()> entries,
                              std::function<void(const QString &)> chosen = {});

// The window's keys: Return and Enter press `mainButton` when it is visible and enabled; Esc
// calls `cancel` while `running()` answers true and does nothing otherwise; Ctrl+Q closes.
void InstallWindowKeys(QWidget *window, QPushButton *mainButton, std::function<bool()> running,
                       std::function<void()> cancel);

// Local files among dropped data (URLs of other schemes are left out), in drop order.
QStringList LocalFilesOf(const QMimeData *data);

// The About text: program and version, licence, and one line per library with its version.
// The logs' face: "Courier New", else the desktop's fixed-pitch font, asked for as fixed pitch
// (any typewriter face where neither is there), at the default size.
QFont FixedPitchFont();

QString AboutText(const QString &program, const QString &version, const QStringList &libraries);
// Shows it in a box (on the offscreen platform through ShowMessageBox, so it never waits).
void ShowAboutBox(QWidget *parent, const QString &program, const QStringList &libraries);

// Opens `fileName` with the desktop's handler (xdg-open, argument list, no shell) and, should the
// handler end with a non-zero exit code or not start at all, calls `failed` with a sentence that
// names the file, so the user can open it by hand. Never waits.
void OpenWithDesktop(const QString &fileName, std::function<void(const QString &why)> failed);
// Program used by OpenWithDesktop (default "xdg-open"); tests point it elsewhere.
void SetDesktopOpenProgram(const QString &program);
