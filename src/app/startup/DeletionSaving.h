#pragma once

#include "core/util/Result.h"

#include <QStringList>

#include <functional>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::app {

class AppShell;

// Deletes records whose files go with them: `deleteRecords` makes the change as an undo step of
// its own, the shell saves it, and only then are the files removed and the step made final (an
// undo would bring back records whose files are gone). A save that fails takes the step back
// and leaves every file; its error is answered.
Status deleteRecordsWithFiles(AppShell& shell, store::ObjectContext& context,
                              const std::function<void()>& deleteRecords, const QStringList& files);

} // namespace vorn::app
