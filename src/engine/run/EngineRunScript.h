#pragma once

#include "core/catalog/CatalogArchive.h"
#include "core/catalog/CatalogNode.h"
#include "core/fs/FileTime.h"
#include "core/model/RuleMatching.h"
#include "core/model/RunScript.h"
#include "engine/base/DaemonAnnouncements.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/CatalogGate.h"
#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"
#include "engine/run/EngineScript.h"
#include "engine/scan/ItemScanning.h"

#include <atomic>
#include <future>
#include <memory>
#include <optional>

namespace vorn::engine {

// The engine's class for "RunScript": the steps of a script that synchronises or backs up its
// roots. It takes the run-as user, checks and opens the roots before a scan, owns the tree of
// its latest preview (which the application reads while the preview is ready and the run then
// carries out), loads and saves the catalog, and ends a run by compressing the archive,
// finishing the monitor data and closing the roots.
class EngineRunScript : public EngineScript<model::RunScript>, public ItemScript {
public:
    ~EngineRunScript() override;
    void cancel() override { control_.cancel(); }
    // Starts reading the catalog ahead, as a run's beginning does.
    void prepareForRun() override { beginNewRun(); }
    // Every leaf root is still there; the first that isn't is reported and ends the answer.
    bool rootsStillExist() override;
    // A volume of the run went away under an item: the run ends as failed, and the end of the
    // run reports it (the run log is in the middle of that item's entry now).
    void volumeDisappeared(const Error& error) override;
    quint64 bytesTotal() const override { return bytesTotal_; }
    bool hasPreviewTree() const override { return true; }
    // Null until a preview has built a tree.
    Item* previewRoot() override { return previewRoot_.get(); }
    QList<Item*> previewRoots() override { return {previewRoot_.get()}; }
    // The script has a leaf root at "/": its copy is made to start the machine.
    bool shouldMakeBootable() const;

    // What the tree needs of its script.
    QString name() const override { return model::RunScript::name(); }
    QString uuid() const override { return model::RunScript::uuid(); }
    quint16 rootCount() const override;
    // The previous run's catalog, loaded on first use; empty after a first run.
    CatalogNode& rootCatalogNode() override;
    bool rootCatalogDateIs(const QDateTime& date) override;
    QString archiveDescription() const override;
    QString archiveLastSeenPath() const override;
    quint64 treeSerial() const override { return treeSerial_; }
    quint32 numPreviewItemsHidden() const override { return numPreviewItemsHidden_; }
    // Sizes and counts of an item, as the scan computes them (after the user changed its action).
    void calculateStatistics(Item& item) override;
    // Only an application looks at the sizes, and the statistics are filled only for one.
    bool keepsSizes() const override;
    // The scanner of the latest preview or run (its leftovers, its rule matching); null before
    // the first scan.
    ItemScanning* scanning() const { return scanning_.get(); }

    // Filters the ready preview for the application's window (on the thread that serves it,
    // while the worker waits): hides items by action and search text and counts what it hid.
    void setFilterWithString(const QString& filter, quint16 flags) override;

protected:
    QString runLogEntityName() const override { return QStringLiteral("RunLog"); }
    // Starts reading the catalog on a thread of its own, to be ready when the preflight asks;
    // reads the roots, settings and actions.
    void beginNewRun() override;
    // Takes "settings.runAsUser" for the run; refused when it can't be taken.
    bool extendNewRun() override;
    // Rights for a bootable copy, roots set and opened, not nested, volumes as the catalog
    // knew them, the archive usable.
    bool doPreflightCheck() override;
    // Starts a new tree at its top and scans the roots into it. A script with more roots than
    // a tree can name fails its preview with the reason in the run log.
    bool doPreparePreview() override;
    bool doRun() override;
    // Writes the catalog beside its place on a thread of its own, while the roots are flushed.
    void beginSavingCatalog() override;
    void beforeEndRun(int endStatus) override;
    // Writes the catalog with what it was made for; for a script that needs none, see
    // saveStampWithoutCatalog.
    void saveCatalog() override;

    // Scans the roots into the new tree and chooses every item's action; with alsoRun, carries
    // each item out as it goes.
    virtual bool scanItemWithAlsoRun(Item& top, bool alsoRun);
    // Carries out the tree's actions, releasing each subtree once it has run; a folder the run
    // makes is filled by the scanner, which runs each child as it scans it.
    virtual bool runItemAndSubtree(Item& top);

    // The settings name a user for the run other than the one who started the engine.
    bool takesRunAsUser() const override;

private:
    // Reads from the store what the start of a run reads (roots, settings, actions and rules),
    // so that it needn't wait for the commit of the run's record.
    void readRunConfiguration() const;
    // Whether the catalog's files are read and written as the user who started the engine now
    // and throughout the run, so on a thread of their own at any time.
    bool catalogFilesAsStartingUser() const;
    bool openRoots();
    bool checkNesting();
    bool openArchiveRoot();
    // False, logged as the root `which` improperly configured, for a root whose stored texts
    // the system would cut short (see malformedRootText).
    bool refuseMalformedRoot(const model::Root& root, const QVariant& which);
    // Drops a catalog made for other roots or other volumes; fails for a root whose volume is
    // missing and whose folder is the bare mount point.
    bool checkCatalogAgainstRoots();
    // With Stillpass on, gets each leaf root's monitor data from the daemon ahead of the scan,
    // and lets the catalog read ahead go on, with its tree unless that data lets the scan list
    // nothing.
    void prepareMonitorData();
    // Takes the catalog read ahead, or reads it now: its stamp, and its tree unless its reading
    // was stopped.
    void loadCatalog();
    // Reads the tree whose reading was stopped, once something asks for it after all: from the
    // file as it is now, used only when its stamp is the one the run checked its roots against.
    void readUnreadCatalogTree();
    CatalogStamp currentCatalogStamp() const;
    // The leaf roots, plain now, that the loaded catalog knew as holding encrypted copies: each
    // is told so, with the copies it may still hold (see ConcreteRoot::formerlyEncrypted), and
    // the new stamp goes on knowing them.
    void formerlyEncryptedRoots(const CatalogStamp& loaded, CatalogStamp& now);
    // At the end of a whole run, remembers of each such root only the encrypted copies the run
    // found and left there, and forgets a root where it left none.
    void forgetRootsFreeOfEncryptedCopies();
    // For a script that needs no catalog: while the stamp knows roots that hold encrypted
    // copies, or may still, a catalog file with no items keeps it for the next run (which it
    // reads as no catalog); once it knows none, there is no file.
    void saveStampWithoutCatalog();
    QList<model::Root*> allLeafRoots() const;
    void compressArchive();
    // Flushes the file systems the run wrote to, before the catalog records their state.
    void syncWrittenRoots();
    void closeRoots(bool bless);
    void logGlobal(int code, const std::optional<Error>& error = std::nullopt,
                   const QVariantMap& details = {});

    // The scan's start, against which the run finds what changed inside folders since.
    fs::FileTime scanStarted_;
    // The run's one rule matching: the scan and the run ask the same rules.
    model::RuleMatching ruleMatching_;
    std::atomic<quint64> bytesTotal_ = 0;
    std::unique_ptr<Item> previewRoot_;
    std::unique_ptr<ItemScanning> scanning_;
    std::atomic<quint64> treeSerial_ = 0;
    std::atomic<quint32> numPreviewItemsHidden_ = 0;
    std::unique_ptr<CatalogNode> catalog_;
    // Holds the catalog read ahead back from its tree until the preflight knows whether the scan
    // wants it (see prepareMonitorData); shared with the reading, which may outlive the script.
    std::shared_ptr<CatalogGate> catalogGate_;
    // The catalog's file holds the tree that catalog_ would hold, left unread; catalog_ stays
    // null until rootCatalogNode is asked.
    bool catalogTreeUnread_ = false;
    QDateTime unreadTopDate_;
    // The catalog being read ahead, while the run record is saved and the roots are opened.
    std::future<LoadedCatalog> catalogLoading_;
    // The catalog being written beside its place as the run ends, and the change count then.
    std::future<Result<WrittenCatalog>> catalogWriting_;
    std::uint64_t writtenChangeCount_ = 0;
    CatalogStamp loadedStamp_;
    // What the catalog file holds, when it holds catalog_ as it is: its stamp and the change
    // count then. A catalog without changes since is not written again.
    struct CatalogOnDisk {
        CatalogStamp stamp;
        std::uint64_t changeCount = 0;
    };
    std::optional<CatalogOnDisk> catalogOnDisk_;
    bool catalogUnchangedOnDisk() const;
    // Set once the run has asked for any change in its roots: only then are they flushed.
    bool triedWritingRoots_ = false;
    // Set once the run has gone over its whole tree: it wasn't stopped, and its scan listed every
    // folder (items may have failed).
    bool ranWhole_ = false;
    std::optional<Error> vanishedVolume_;
    // The roots this run opened, in order, and its archive root; closed at the end.
    QList<model::Root*> openedRoots_;
    model::Root* openedArchive_ = nullptr;
    std::optional<QList<model::Root*>> stillExistLeaves_;
};

} // namespace vorn::engine
