#pragma once

namespace vorn::store {

// The name of the SQLite VFS through which a connection reaches a store's open file (see
// OpenedStoreFile): Unix's own VFS, with its locking and journal handling, except that the main
// file is a copy of the descriptor named in the URI, the rollback journal is opened only when
// it is a regular file of this process or (unless this process is root) of the store's owner,
// and never through a link, and
// names are taken as given, never resolved through links. Registered on first use.
const char* openedFileVfsName();

} // namespace vorn::store
