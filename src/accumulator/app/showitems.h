#pragma once
// Shows a file selected in the desktop's file manager.
#include <QString>
#include <functional>

// Asks the file manager that offers org.freedesktop.FileManager1 on the session bus to show
// `fileName` selected; without one, opens the file's folder with the desktop's handler
// (OpenWithDesktop: xdg-open, an argument list, no shell). Never waits. Should that handler fail,
// `failed` (when set) gets a sentence that names the folder; a file manager that was asked is
// not followed up.
void ShowInFileManager(const QString &fileName, std::function<void(const QString &why)> failed = {});
