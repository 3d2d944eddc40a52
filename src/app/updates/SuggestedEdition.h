#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::app {

inline const QString kStandardEdition = QStringLiteral("Vorn 7 (Standard)");
inline const QString kProEdition = QStringLiteral("Vorn 7 Pro");

// The edition of the next major version that the scripts of the context call for: the
// standard one while every run script keeps to two roots, extra files handled the standard way,
// the standard safeguards (100) and no archive rules, and the rules only exclude items by path
// or relative path under at most a top-level group; the Pro one for anything more.
//
// Failures: the store's, when the context can't read it.
Result<QString> suggestedEdition(store::ObjectContext& context);

} // namespace vorn::app
