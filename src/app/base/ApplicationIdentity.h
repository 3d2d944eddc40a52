#pragma once

#include <QString>

namespace vorn::app {

inline const QString kApplicationName = QStringLiteral("Vorn Pro");
// The short version string of this release.
inline const QString kApplicationVersion = QStringLiteral("6.5.6");

// The desktop entry's name, without ".desktop": also the Wayland app id and the icon's name.
inline const QString kDesktopFileName = QStringLiteral("org.vorn.VornPro");

// The launcher entry that docks show the run queue's progress on.
QString launcherEntryURI();

// The session-bus name one running instance owns, with its object.
inline const QString kApplicationServiceName = QStringLiteral("org.vorn.VornPro");
inline const QString kApplicationObjectPath = QStringLiteral("/org/vorn/VornPro");
inline const QString kApplicationInterface = QStringLiteral("org.vorn.VornPro");

// The application's own link scheme.
inline const QString kInternalURLScheme = QStringLiteral("vornpro");

} // namespace vorn::app
