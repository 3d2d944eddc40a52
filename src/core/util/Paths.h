#pragma once

#include <QString>

namespace vorn::paths {

// Every system path comes from here. When VORN_SYSTEM_ROOT is set, each is placed under it,
// so tests run installs, registries and monitor stores inside a temporary folder.
QString systemRoot();

// The user's support folder: $XDG_DATA_HOME/Vorn (~/.local/share/Vorn).
QString userSupportFolder();
// The system support folder: /var/lib/vorn.
QString systemSupportFolder();
// Where the daemon's systemd unit goes: /etc/systemd/system.
QString systemdUnitFolder();
// Where the system bus reads the policies of the names it lets programs own:
// /etc/dbus-1/system.d.
QString systemBusPolicyFolder();
// Runtime state that does not survive a reboot: /run/vorn.
QString runtimeFolder();
// Where the system makes the mount points of the volumes it mounts as root: /media/vorn.
QString volumeMountFolder();

// The product folder "Vorn" of a domain's application-support place, created when missing
// (the local one owned by root with mode 0755 when we are root). Empty on failure, logged.
enum class FolderDomain { Local, User };
QString applicationSupportDir(FolderDomain domain);

// The user's script store inside the user's support folder.
QString defaultStorePath();
inline constexpr const char* kStoreFileName = "Vorn6Pro.vorndata";

// The install tree (the build tree has the same layout): <prefix>/bin, <prefix>/libexec/vorn,
// <prefix>/share/vorn. The prefix is found from the running executable where share/vorn is
// beside it (the build tree, an install); otherwise it is the prefix the build was configured to
// install into. VORN_INSTALL_PREFIX overrides both.
QString installPrefix();
QString engineExecutable();
QString daemonExecutable();
QString applicationExecutable();
QString resourcesFolder();

// What the daemon's install puts into the system support folder: the daemon itself and the
// only engine the daemon ever starts.
QString installedDaemonExecutable();
QString installedEngineExecutable();

} // namespace vorn::paths
