/*
 * Tells leftover names apart with the copier's own name tests; kind is left as it was when the
 * answer is false.
 */
#include "engine/scan/ScanLeftovers.h"

#include "engine/copier/NamePlacement.h"

namespace vorn::engine {

bool leftoverKindOf(std::string_view name, LeftoverKind& kind) {
    if (copier::isTemporaryName(name)) {
        kind = LeftoverKind::TemporaryCopy;
        return true;
    }
    if (copier::isSetAsideName(name)) {
        kind = LeftoverKind::SetAside;
        return true;
    }
    return false;
}

} // namespace vorn::engine
