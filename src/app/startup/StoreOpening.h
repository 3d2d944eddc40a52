#pragma once

#include "app/migration/StoreMigrationChain.h"
#include "app/startup/StoreCondition.h"
#include "core/store/Model.h"
#include "core/util/Result.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn::store {
class ObjectContext;
} // namespace vorn::store

namespace vorn::app {

class AlertPresenter;

struct OpenedStore {
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context; // the main context
    // Whether the store carries the current format's stamp. Only then is the daemon told where
    // it is: a daemon reading an unstamped store would take it for an old one.
    bool stamped = false;
};

// Opens the user's store at start-up: makes it when missing, converts one of an earlier format
// when the user agrees, and offers to move a damaged one aside, asking again until the store is
// open or the user quits.
//
// Only a store that really can't be read is offered for reset: a busy or locked one is tried
// again, one of a later format than this build knows is left alone (the application quits), and
// after a failed conversion only Quit is offered, since the store it left may well be sound.
class StoreOpening {
public:
    StoreOpening(QString storePath, store::Model model, StoreMigrationChain chain,
                 AlertPresenter& alerts);

    // How long to wait between attempts at writing the format stamp.
    void setRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

    // The open store with its main context, or nothing when the application is to quit.
    std::optional<OpenedStore> open();

private:
    enum class Outcome { Opened, Failed, Quit };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        bool mayReset = false; // the store really can't be read: a reset is offered
        Error error;
        OpenedStore opened;

        static Attempt quit();
        static Attempt failed(Error error, bool mayReset);
        static Attempt succeeded(OpenedStore opened = {});
    };

    // A store opened and stamped with its format, or why it couldn't be opened.
    struct Stamped {
        Result<std::shared_ptr<store::ObjectStore>> store;
        Status stamp;
    };
    // What an attempt finds off the window's thread: the store file looked at (and checked)
    // and, when it is current or missing, opened (made when missing) and stamped.
    struct Prepared {
        StoreInspection inspection;
        std::optional<Stamped> store;
    };
    Prepared prepare();
    Attempt attempt();
    Attempt upgrade(const QString& version);
    // Opens the store as it was inspected, or (none) by its path, made when missing, and
    // stamps it; on any thread.
    Stamped openStamped(const std::optional<store::ObjectStore::Inspection>& checked) const;
    // The opened store with its main context, made on the window's thread; a failed stamp is
    // told to the user but the store is used.
    Attempt withContext(Stamped stamped);
    // After a failed attempt: true to try again, false to quit.
    bool askAfterFailure(const Attempt& failed);

    QString storePath_;
    store::Model model_;
    StoreMigrationChain chain_;
    AlertPresenter& alerts_;
    std::chrono::milliseconds retryPause_{250};
};

} // namespace vorn::app
