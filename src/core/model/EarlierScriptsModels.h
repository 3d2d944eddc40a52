#pragma once

#include "core/store/Model.h"

#include <QString>
#include <QStringList>

namespace vorn::model {

// The script-store models that stores were written with before "Scripts_v7", oldest first:
// "Scripts_v0" to "Scripts_v6". Only the store migration opens stores with them.
const QStringList& earlierScriptsModelNames();

// The model of that name (one of earlierScriptsModelNames()); an invalid model for any other.
store::Model buildEarlierScriptsModel(const QString& versionName);

// Adds the earlier models to the registry once, beside the current ones.
void registerEarlierScriptsModels();

} // namespace vorn::model
