/*
 * Shows a file by asking the session bus's file manager over D-Bus, and falls back to opening its
 * folder. ShowInFileManager makes the path absolute and tries ShowItemsOverDBus first; only a
 * false from it leads to OpenWithDesktop. That helper has two builds, one on Qt's D-Bus classes
 * and one that starts the dbus-send program.
 */
#include "showitems.h"

#include "desktopwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#ifdef TALLISK_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {
// Serves as bus name and as interface name, since the interface is named like the service.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObject = QStringLiteral("/org/freedesktop/FileManager1");

#ifdef TALLISK_HAVE_QTDBUS
bool ShowItemsOverDBus(const QString &uri)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(kService);
    bool offered = running.isValid() && running.value();
    // A file manager that is not running still counts when the bus can start it on demand.
    if (!offered) {
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        offered = activatable.isValid() && activatable.value().contains(kService);
    }
    if (!offered)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kService, QStringLiteral("ShowItems"));
    // ShowItems takes an array of strings and then one string, so the second argument must be
    // there even when empty.
    call << QStringList{uri} << QString();
    // Sent without waiting: the file manager may take its time to start.
    return bus.send(call);
}
#else
bool ShowItemsOverDBus(const QString &uri)
{
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    // Without the tool or a bus address in the environment nothing is started, and the caller
    // opens the folder instead.
    if (dbusSend.isEmpty() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    return QProcess::startDetached(dbusSend, {QStringLiteral("--session"), QStringLiteral("--dest=") + kService,
                                              QStringLiteral("--type=method_call"), kObject,
                                              kService + QStringLiteral(".ShowItems"),
                                              QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
}
#endif
} // namespace

void ShowInFileManager(const QString &fileName, std::function<void(const QString &why)> failed)
{
    const QFileInfo info(fileName);
    const QString full = info.absoluteFilePath();
    if (ShowItemsOverDBus(QUrl::fromLocalFile(full).toString()))
        return;
    OpenWithDesktop(info.absolutePath(), std::move(failed));
}
