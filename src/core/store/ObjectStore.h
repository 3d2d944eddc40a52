#pragma once

#include "core/store/Model.h"
#include "core/store/StoreOptions.h"
#include "core/util/Result.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

namespace vorn::store {

class OpenedStoreFile;
class SqliteConnection;
class StoreSchema;

enum class OpenMode {
    ReadOnly,        // nothing is ever written; the file must exist
    ReadWrite,       // the file must exist
    ReadWriteCreate, // made (with the model's tables) when missing or empty
};

// Metadata keys the layer itself keeps.
inline const QString kStoreVersionKey = QStringLiteral("VornStoreVersion");
inline const QString kStoreUUIDKey = QStringLiteral("VornStoreUUID");

// One SQLite file opened with one model. Contexts made on it each have their own connection,
// so contexts on several threads share a store safely; the store itself is thread-safe.
// Several stores (of the same file or others) may be open in one process.
class ObjectStore {
public:
    static Result<std::shared_ptr<ObjectStore>> open(const QString& path, const Model& model,
                                                     OpenMode mode, StoreOptions options = {});
    // The store in a file opened and checked before: its path is never opened again.
    static Result<std::shared_ptr<ObjectStore>> open(std::shared_ptr<const OpenedStoreFile> file,
                                                     const Model& model, OpenMode mode,
                                                     StoreOptions options = {});

    // The metadata of a store file, read without knowing its model (to choose the model or a
    // migration). Fails with kStoreNotAStore for a file that isn't a store.
    static Result<QMap<QString, QString>> readMetadata(const QString& path);

    // What readMetadata reads, with the options it was read with: a store opened on the
    // inspection of an opened file (StoreOptions::openedFile) reads that very file, whose pages
    // the inspection checked, and doesn't check them again.
    class Inspection {
    public:
        const QMap<QString, QString>& metadata() const { return metadata_; }

    private:
        friend class ObjectStore;
        StoreOptions options_;
        QMap<QString, QString> metadata_;
    };
    static Result<Inspection> inspect(const QString& path, StoreOptions options = {});
    // The store in an inspected file, with the inspection's options.
    static Result<std::shared_ptr<ObjectStore>>
    open(const QString& path, const Inspection& inspection, const Model& model, OpenMode mode);

    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    const QString& path() const { return path_; }
    const Model& model() const { return model_; }
    OpenMode mode() const { return mode_; }
    bool isReadOnly() const { return mode_ == OpenMode::ReadOnly; }
    const StoreOptions& options() const { return options_; }
    // A UUID made when the file was created; part of every ObjectID of this store.
    const QString& uuid() const { return uuid_; }

    // Metadata as read at opening and kept up to date by setMetadataValue.
    QMap<QString, QString> metadata() const;
    QString metadataValue(const QString& key) const;
    // Written at once, in a transaction of its own; fails on a read-only store.
    Status setMetadataValue(const QString& key, const QString& value);
    Status removeMetadataValue(const QString& key);

    // How the model lies in the file (used by contexts).
    const StoreSchema& schema() const { return *schema_; }

private:
    friend class ObjectContext;
    // The connection the store was opened and checked with, for its first context: a store
    // that is checked on opening (as root) is then read through what was checked, and not
    // checked a second time. Null once taken; the metadata is then written through a
    // connection of its own, opened when first needed.
    std::unique_ptr<SqliteConnection> takeOpeningConnection();

    ObjectStore(QString path, Model model, OpenMode mode, StoreOptions options);
    static Result<std::shared_ptr<ObjectStore>> open(const QString& path, const Model& model,
                                                     OpenMode mode, StoreOptions options,
                                                     bool pagesChecked);
    Status writeMetadata(const QString& key, const QString* value);
    QString path_;
    Model model_;
    OpenMode mode_;
    StoreOptions options_;
    QString uuid_;
    std::unique_ptr<StoreSchema> schema_;
    mutable std::mutex mutex_;
    std::unique_ptr<SqliteConnection> connection_; // metadata writes, until a context takes it
    bool connectionTaken_ = false;
    QMap<QString, QString> metadata_;
};

} // namespace vorn::store
