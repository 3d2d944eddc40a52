#pragma once

#include "core/catalog/CatalogArchive.h"
#include "core/catalog/CatalogNode.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vorn::engine {

// What loading a catalog file gave: a tree to work with (empty when the file was missing or
// unusable) unless the tree wasn't asked for, and why the file's content was not used, if it was
// not.
struct LoadedCatalog {
    // Null only when treeUnread.
    std::unique_ptr<CatalogNode> root;
    // The file's tree is there but was left unread, as asked; its stamp was read, and its top
    // node's date.
    bool treeUnread = false;
    QDateTime unreadTopDate;
    // What the catalog was made with; empty for a missing, unusable or older catalog.
    CatalogStamp stamp;
    std::optional<Error> problem;
};

// The most a catalog file may hold; a larger one is left unread.
inline constexpr qint64 kMaxCatalogBytes = qint64(1) << 30;

// Reads the catalog file at path. No file gives an empty catalog and no problem. A file that
// can't be unarchived is logged ("Caught exception loading catalog: ..."), kept aside as
// "<path>.corrupt" for inspection and replaced by an empty catalog, as after a first run; a file
// that can't be read at all (a link, a FIFO or another non-plain file, one over
// kMaxCatalogBytes) is left where it is. The folder is opened as openOwnedFolder does: never
// through a link, and when owner is given only one of that user's. Without the tree only the
// file's stamp is read.
LoadedCatalog loadCatalogFile(const QString& path, std::optional<uid_t> owner = std::nullopt,
                              bool withTree = true);

// Where a damaged catalog is kept aside.
QString corruptCatalogPath(const QString& path);

// A catalog written and flushed under a temporary name beside its path, not yet in its place;
// the temporary file is removed unless the catalog is placed.
class WrittenCatalog {
public:
    WrittenCatalog(UniqueFd folder, QByteArray temporary, QByteArray name, QString path);
    WrittenCatalog(WrittenCatalog&& other) noexcept;
    WrittenCatalog& operator=(WrittenCatalog&&) = delete;
    ~WrittenCatalog();

    // Renames the file into its place and flushes the folder, so the new name survives a crash.
    Status place();

private:
    UniqueFd folder_;
    QByteArray temporary_;
    QByteArray name_;
    QString path_;
};

// Writes the catalog into a temporary file in path's folder and flushes it; the previous
// catalog is untouched. The folder is opened as for loading, so with an owner given it must be
// that user's. The file gets mode 0700 and, when given, the store owner as its owner; failing to
// set those is not an error.
Result<WrittenCatalog> writeCatalogBeside(const CatalogNode& root, const QString& path,
                                          std::optional<uid_t> owner,
                                          const CatalogStamp& stamp = {});

// Writes the catalog to path through a temporary file and a rename, so the previous catalog
// stays whole until the new one is complete: writeCatalogBeside, then place.
Status saveCatalogFile(const CatalogNode& root, const QString& path, std::optional<uid_t> owner,
                       const CatalogStamp& stamp = {});

} // namespace vorn::engine
