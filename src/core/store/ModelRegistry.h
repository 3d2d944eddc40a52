#pragma once

#include "core/store/Model.h"
#include "core/util/Result.h"

#include <QString>
#include <QStringList>

namespace vorn::store {

// Process-wide models by version name, so migrations can open an old and a new model at once.
// Thread-safe. Registering a name again replaces the model.
class ModelRegistry {
public:
    static void add(const Model& model);
    // A copy of the registered model (set classes on it freely), or an error naming the version.
    static Result<Model> model(const QString& versionName);
    static bool contains(const QString& versionName);
    static QStringList names();
};

} // namespace vorn::store
