#pragma once

#include "app/startup/VornStdAppDelegate.h"

namespace vorn::app {

// The Pro edition's delegate, the one the application has: its store is the Pro store.
class VornProAppDelegate : public VornStdAppDelegate {
    Q_OBJECT
public:
    using VornStdAppDelegate::VornStdAppDelegate;

    // "Vorn6Pro.vorndata" in the user's support folder (made when missing).
    QString storePath() const override;
};

} // namespace vorn::app
