/*
 * Turns folder ids into paths by asking the platform layer, whose paths lack a trailing delimiter,
 * and passing each through AddBackslash.
 */
#include "knownfolders.h"
#include "fileutil.h"
#include "platform/platform.h"

QString SpecialFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_LOCAL_APPDATA:
        return AddBackslash(platform::UserConfigFolder());
    case CSIDL_COMMON_APPDATA:
        return AddBackslash(platform::CommonConfigFolder());
    default:
        return QString();
    }
}

QString AppDataFolder(bool common)
{
    // False selects the per-user folder, which DefaultAppDataFolder() relies on.
    return SpecialFolder(common ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA);
}

QString DefaultAppDataFolder() { return AppDataFolder(false); }

QString UserTempFolder() { return AddBackslash(platform::TempFolder()); }
