#pragma once

#include "daemon/monitor/StoreFile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace vorn::store {
class ObjectContext;
class ObjectStore;
} // namespace vorn::store

namespace vorn::monitor {
class RootInfo;
}

namespace vorn::daemon {

// The daemon's handle on one monitor-data store: the file named by the store's UUID in the
// daemon's own folder of "Stillpass Data", holding one root record and the tree of changes
// recorded for that root. An engine gets a copy of it (handToEngine), and what the engine hands
// back is copied in again (takeBack): the daemon opens no store where anyone else may write.
// Used by one thread at a time (the monitor's root-table lock).
class RootMonitorDataManager {
public:
    // Opens the daemon's store of that UUID, or, when there is no such file and the three other
    // values are all given, creates it with an empty tree (the folder first). An existing file
    // is opened only when it is root's (or the store owner's). Nothing on failure (logged). An
    // empty store UUID is a programming error.
    static std::unique_ptr<RootMonitorDataManager> open(const QString& storeUUID, uid_t storeOwner,
                                                        const QString& rootUUID = {},
                                                        const QString& owningStorePath = {},
                                                        const QString& rootPath = {});
    // The store an engine hands back at the end of its run, copied into the daemon's folder
    // and opened there (see takeBackHandedStore); the engine's copy is deleted. It may come
    // back at most twice as long as it was handed (`handedBytes`), or 16 MiB longer. Nothing
    // when it is refused or can't be read (logged).
    static std::unique_ptr<RootMonitorDataManager>
    takeBack(const QString& storeUUID, uid_t storeOwner, std::uint64_t handedBytes);
    // Saves first.
    ~RootMonitorDataManager();
    RootMonitorDataManager(const RootMonitorDataManager&) = delete;
    RootMonitorDataManager& operator=(const RootMonitorDataManager&) = delete;

    const QString& storeUUID() const { return storeUUID_; }
    const QString& storePath() const { return storePath_; }
    // The store's root record. The tree is dropped from memory at every save, so node
    // pointers taken from it are good only until the next save.
    monitor::RootInfo* rootInfo() const { return rootInfo_; }

    // True when there was nothing to save or the save succeeded. A store whose file is gone
    // (its monitoring was stopped) or was replaced is never written again: false.
    bool save();

    // Puts a copy of the store as last saved into the owner's folder for the owner's engine
    // (see handStoreToEngine), given to the owning script store's group. Answers its length.
    Result<std::uint64_t> handToEngine(uid_t storeOwner) const;

    // Records a change (created, deleted or modified) at an absolute path. Paths outside the
    // root and the daemon's own files are ignored.
    void recordEvent(quint16 change, const QString& path);
    // A rename: the old path is deleted; the new one counts as modified, not created, since
    // it may have replaced an item that existed before (whose later deletion must be seen).
    void recordRename(const QString& from, const QString& to);

    // Folds the other store's tree into this one, prunes this tree, and takes over the other's
    // valid mark (never its lack of one). Nothing is saved here.
    void mergeContentsFromDataManager(RootMonitorDataManager* other);

private:
    RootMonitorDataManager() = default;
    bool openStore(bool exists, uid_t storeOwner);
    bool readRootRecord();
    bool makeRootRecord(const QString& rootUUID, const QString& owningStorePath,
                        const QString& rootPath);
    void dropTree();
    bool isDaemonFile(const QString& path) const;

    QString storeUUID_;
    QString storePath_;
    StoreFile file_;
    QString owningStorePath_;
    QString waketimePath_;
    QString stillpassFolderPrefix_;
    std::shared_ptr<store::ObjectStore> store_;
    std::unique_ptr<store::ObjectContext> context_;
    monitor::RootInfo* rootInfo_ = nullptr;
};

} // namespace vorn::daemon
