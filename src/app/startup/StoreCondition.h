#pragma once

#include "core/store/ObjectStore.h"
#include "core/util/Error.h"

#include <QString>

#include <optional>

namespace vorn::app {

// What the store file at start-up is, as far as opening it goes.
enum class StoreCondition {
    Missing,    // no file: a fresh store is made
    Current,    // the format this build writes
    Older,      // an earlier format: converted after the user agrees
    Newer,      // a later format than this build knows: left alone
    Damaged,    // not a store, corrupt, or a format name nobody knows: may be reset
    Busy,       // locked by another program: tried again, never reset
    Unreadable, // can't be read now for another reason (permissions, say): never reset
};

struct StoreInspection {
    StoreCondition condition = StoreCondition::Missing;
    QString version;            // "Scripts_vN" as the file names it (absent: "Scripts_v0")
    std::optional<Error> error; // why it can't be opened
    // How the file was read and checked, for the store to be opened the same way.
    std::optional<store::ObjectStore::Inspection> file;
};

// The format number of a version name "Scripts_vN", or nothing for any other name.
std::optional<int> scriptsFormatNumber(const QString& version);

// Checks every page of the store file and reads its metadata without opening it for a model. As
// root, through a descriptor of the file looked up without following a link, a regular file
// only, which the store is then opened on: the file checked is the file read.
StoreInspection inspectStore(const QString& storePath);

// What a failure to open or read a store file says of it: Busy, Damaged or Unreadable.
StoreCondition conditionOfFailure(const Error& error);

} // namespace vorn::app
