#pragma once

#include <QList>

namespace vorn::store {
class ManagedObject;
}

namespace vorn::app {

class AlertPresenter;

// Tells of each script whose objects contain themselves (a damaged or hand-made store): it is
// logged and named in an alert. Nothing walks such a script's objects to their end, and the
// engine refuses to run it; the other scripts open as ever. Answers how many were damaged.
int reportDamagedScripts(const QList<store::ManagedObject*>& scripts, AlertPresenter& alerts);

} // namespace vorn::app
