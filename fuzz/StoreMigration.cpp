// Converting a script store of an earlier format, with a file of any bytes in its place: the
// version its metadata names picks the first step, the chain runs to the current format, and the
// converted store is opened and read as the application reads it.

#include "FuzzSupport.h"
#include "StoreWalk.h"

#include "app/migration/UpdateScripts.h"
#include "app/startup/StoreCondition.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

using namespace vorn;

namespace {

struct NoProgress : app::MigrationProgress {
    void stageBegan(int, int, const QString&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpStores();

    const QString path = fuzz::placeStore(QStringLiteral("migration"), fuzz::bytesOf(data, size));
    const app::StoreInspection inspection = app::inspectStore(path);
    if (inspection.condition != app::StoreCondition::Older) return 0;
    NoProgress progress;
    if (!app::UpdateScripts::runChain(path, inspection.version, progress)) return 0;

    Result<std::shared_ptr<store::ObjectStore>> opened =
        store::ObjectStore::open(path, fuzz::applicationModel(), store::OpenMode::ReadOnly);
    if (!opened) return 0;
    if (Result<std::unique_ptr<store::ObjectContext>> context = store::ObjectContext::create(*opened))
        fuzz::readEveryObject(**context);
    return 0;
}
