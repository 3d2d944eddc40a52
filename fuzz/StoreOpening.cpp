// Opening the user's script store at start-up, with a file of any bytes in its place: what the
// application makes of it (current, older, newer, damaged, busy) and then everything it reads
// from a store that opened. Every question is answered with the last button (Quit, or not to
// convert), so nothing is reset or converted here; conversion has a harness of its own.

#include "FuzzSupport.h"
#include "StoreWalk.h"

#include "app/base/Alerts.h"
#include "app/migration/UpdateScripts.h"
#include "app/startup/StoreOpening.h"
#include "core/store/ObjectContext.h"

using namespace vorn;

namespace {

struct LastButton : app::AlertPresenter {
    int present(const app::Alert& alert) override { return int(alert.buttons.size()) - 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpStores();

    const QString path = fuzz::placeStore(QStringLiteral("opening"), fuzz::bytesOf(data, size));
    LastButton alerts;
    app::StoreOpening opening(path, fuzz::applicationModel(), &app::UpdateScripts::runChain,
                              alerts);
    opening.setRetryPause(std::chrono::milliseconds(0));
    if (std::optional<app::OpenedStore> opened = opening.open())
        fuzz::readEveryObject(*opened->context);
    return 0;
}
