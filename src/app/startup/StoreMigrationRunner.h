#pragma once

#include "app/migration/StoreMigrationChain.h"
#include "core/util/Result.h"

#include <QList>
#include <QString>

namespace vorn::app {

// The engine's maintenance options around a conversion: the daemon reads the store, so it goes
// while the store is converted and comes back after.
inline const QString kRemoveDaemonOption = QStringLiteral("--removeVornd");
inline const QString kInstallDaemonOption = QStringLiteral("--installVornd");

// Converts an older store behind a modal progress dialog (no Cancel; one stage per conversion
// step, its title shown) while the chain works on a thread of its own and the event loop runs.
//
// When the daemon is installed it is removed first through the administrator prompt, and the
// chain starts only once that removal has exited; after a conversion that succeeded it is
// installed again.
// A refused prompt leaves the daemon as it is, neither removed nor reinstalled, and the
// conversion goes on. A failed conversion leaves the daemon removed (the preferences reinstall
// it).
class StoreMigrationRunner {
public:
    explicit StoreMigrationRunner(StoreMigrationChain chain);

    Status run(const QString& storePath, const QString& storeVersion, bool daemonInstalled);
    // The scripts the conversion left out as damaged, each with why.
    const QList<Error>& refusedScripts() const { return refused_; }

private:
    StoreMigrationChain chain_;
    QList<Error> refused_;
};

} // namespace vorn::app
