#pragma once
// Shows a file selected in the desktop's file manager.
#include <QString>

// Asks the file manager that offers org.freedesktop.FileManager1 on the session bus to show
// `fileName` selected; without one, opens the file's folder with xdg-open (an argument list, no
// shell). Nothing waits for or examines the outcome.
void ShowInFileManager(const QString &fileName);
