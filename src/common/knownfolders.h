#pragma once
// Known folders, each with a trailing delimiter (empty when unknown).
#include <QString>

constexpr int CSIDL_LOCAL_APPDATA = 0x1C;   // the user's local application-data folder
constexpr int CSIDL_COMMON_APPDATA = 0x23;  // the folder shared by all users

// CSIDL_LOCAL_APPDATA: $XDG_CONFIG_HOME (default ~/.config); CSIDL_COMMON_APPDATA: first entry of
// $XDG_CONFIG_DIRS (default /etc/xdg); anything else: empty.
QString SpecialFolder(int csidl);
QString AppDataFolder(bool common);
QString DefaultAppDataFolder();
// The temporary folder (QDir::tempPath(), honours TMPDIR).
QString UserTempFolder();
