#pragma once

namespace vorn::store {

// Codes of the errors the object store makes (domain "org.vorn"). Each failing site also
// carries its own "errorLoc"; SQLite's own result code, when there is one, is in the user
// info under "SQLiteResultCode" and its message under "SQLiteMessage".
enum StoreErrorCode : int {
    kStoreOpenFailed = 13001,       // the file can't be opened or created
    kStoreNotAStore = 13002,        // not an SQLite file, or damaged
    kStoreSchemaMismatch = 13003,   // the file's tables don't fit the model
    kStoreReadOnly = 13004,         // a write through a store opened read-only
    kStoreBusy = 13005,             // another connection held the lock past the busy timeout
    kStoreSQLFailed = 13006,        // any other SQLite failure
    kStoreValidationFailed = 13007, // a missing required value or a denied delete
    kStoreMergeConflict = 13008,    // a row changed under a save and could not be merged
    kStoreObjectNotFound = 13009,   // an object's row is gone from the store
    kStoreUnknownModel = 13010,     // a model version nobody registered
    kStoreObjectsLoop = 13011,      // objects that contain themselves, directly or through others
};

} // namespace vorn::store
