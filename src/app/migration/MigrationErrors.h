#pragma once

namespace vorn::app {

// Codes of the system's own error domain for store conversions. Each failing site also carries
// its own "errorLoc"; the store's and the file system's own failures come through as they are,
// and a file operation that stops the swap of the two stores as the file-manager error (5817).
enum MigrationErrorCode : int {
    kMigrationStoreMissing = 14101,      // no store at the path to convert
    kMigrationUnknownVersion = 14102,    // a store version no step converts from
    kMigrationUnknownScriptType = 14103, // a script of neither kind
    kMigrationBadServerURL = 14104,      // a server root from whose URL no volume URL is made
};

} // namespace vorn::app
