#pragma once

#include <QString>

namespace vorn::model {

// The current script-store model and the monitor-data model, by version name.
inline const QString kScriptsModelName = QStringLiteral("Scripts_v7");
inline const QString kMonitorModelName = QStringLiteral("Monitor_v1");

} // namespace vorn::model
