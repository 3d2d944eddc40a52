#pragma once

#include "core/util/Error.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::engine {

class ConcreteItem;
class ConcreteRoot;

// What the copies a run makes lose of their sources' attributes where a root's file system
// can't hold them (owners, modes, extended attributes, access control lists, creation dates):
// the copies stand without them, and each kind is told once per root for the run, since a
// warning on every item would bury the log.
class AttributesNotKept {
public:
    AttributesNotKept();

    // The warning for what `copy` lost of `source` that no earlier copy onto its root lost;
    // none when nothing new was lost. Nothing is read from the disk where the root holds all.
    std::optional<Error> newlyLost(const ConcreteItem& source, const ConcreteItem& copy);

private:
    struct Told {
        const ConcreteRoot* root;
        std::uint8_t kinds;
    };
    std::vector<Told> told_;
    bool processIsRoot_;
};

} // namespace vorn::engine
