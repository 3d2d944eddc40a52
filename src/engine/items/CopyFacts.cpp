#include "engine/items/CopyFacts.h"

namespace vorn::engine {

CopyFacts CopyFacts::of(const fs::ItemAttributes* attributes, const QString& pathWhenAbsent) {
    CopyFacts facts;
    if (!attributes) {
        facts.path = pathWhenAbsent;
        return facts;
    }
    facts.exists = true;
    facts.kind = attributes->kind();
    facts.isPackage = attributes->isPackage();
    facts.modDate = attributes->modDate();
    facts.path = attributes->path();
    return facts;
}

} // namespace vorn::engine
