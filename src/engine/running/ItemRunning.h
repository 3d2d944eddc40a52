#pragma once

#include "core/util/Result.h"
#include "engine/items/ConcreteItem.h"
#include "engine/running/AttributesNotKept.h"
#include "engine/running/StartedCopies.h"

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::model {
class AbstractRunLog;
class Script;
class Settings;
} // namespace vorn::model

namespace vorn::engine {

class Item;
class ItemRunContext;
class RunLogWriting;
struct ScanLeftover;

// Carries out the actions of a scan tree: copies files and folders from the winning copy to the
// other roots, deletes or archives copies, makes missing folders and brings folder attributes
// in line; logs one run-log entry per item with an event for each failure, keeps the catalog
// dates and the Stillpass data up to date and advances the script's progress.
//
// Before anything is replaced or deleted, the item's objects are compared with what the scan
// saw: a run can start hours after its preview, and what changed meanwhile is left alone (event
// 25) for the next run to see again.
//
// Every operation answers false to stop the run (a cancel, a full disk, no memory).
class ItemRunning {
public:
    explicit ItemRunning(ItemRunContext& context);
    ~ItemRunning();

    // Runs the item, then each child that needs to run, and lets go of the children once run.
    bool runItemAndSubtree(Item& item);
    // Logs and carries out one item.
    bool runItem(Item& item) { return runItem(item, false); }
    // The same for an item the scan hands over as soon as it is scanned: the scan has just
    // asked whether the roots are still there, and that answer serves.
    // `detached`, when given, owns an item the scan drops once it has run: a plain copy of a
    // file into a folder the run has just made is then taken from it and made on a worker
    // thread, and the item is finished (logged, noted in the catalog) by a later call here or
    // by settleStartedCopies, in the order the items came. A folder the run makes and fills goes
    // on beside the copies started before it, and may be taken too, until its own are made.
    bool runScannedItem(Item& item, std::unique_ptr<Item>* detached = nullptr) {
        return runItem(item, true, detached);
    }
    // Finishes every copy started on the worker threads, in order. False stops the run.
    bool settleStartedCopies() { return finishStartedCopies(true); }
    // Clears what an interrupted run left in the roots' folders (the scan found them): with
    // archiving on each goes to the archive (it may be an old version that was being replaced),
    // otherwise it is deleted.
    void clearLeftovers(Item& top, const std::vector<ScanLeftover>& leftovers);

    // False while nothing has been asked to change anything in the roots: no copy, deletion,
    // new folder, attribute change or leftover cleared (an attempt counts, whatever its end).
    bool triedWriting() const { return triedWriting_; }
    // Whether some item's action failed on some root (a copy, deletion, archiving or new folder
    // that couldn't be made): the run then didn't do all it should have. Conflicts left for the
    // user and objects gone before their turn are no failures.
    bool itemsFailed() const { return itemsFailed_; }

private:
    bool runItem(Item& item, bool rootsJustChecked, std::unique_ptr<Item>* detached = nullptr);
    // Sets the item as the one being run and opens its log entry.
    void beginItem(const Item& item);
    bool deleteAction(Item& item);
    bool copyAction(Item& item);
    bool copyFileAction(Item& item);
    // Replaces the item's copy on `root`, stored in the root's former form, with its copy in the
    // root's form (encrypted, or decrypted), the old one deleted once the new one is on its
    // disk; the failure, if any.
    std::optional<Error> changeFormInPlace(Item& item, int root);
    // Takes away the copies in a former form left beside the item's copies (see
    // LeftoverTwins.h), archived where archiving keeps replaced copies; false when one stays.
    bool removeLeftoverTwins(Item& item);

    // A folder the run makes and fills (the copy of a folder) goes on beside the copies started
    // before it: its entry comes after theirs, and its end (the date of its new copies, the
    // folders held for its fill, its progress) after its own, both done in order with the
    // copies on this thread.
    struct FolderFill {
        Item* item = nullptr;
        std::unique_ptr<Item> owned;  // a folder the scan handed over, freed at its end
        quint64 before = 0;           // the progress as its entry began
        bool held = false;            // its folders are held open for its copies
        std::optional<timespec> date; // for its new copies, once filled
    };
    struct InOrder {
        std::size_t after = 0; // how many copies were started before it
        bool end = false;      // the folder's end, else its entry
        std::shared_ptr<FolderFill> fill;
    };
    // The item is the copy of a folder.
    bool fillsFolder(const Item& item) const;
    bool fillFolder(Item& item, std::unique_ptr<Item>* detached);
    bool copyDirectoryAction(Item& item, FolderFill& fill);
    // Does the step now when nothing started before it is still to finish, else keeps it for
    // then; whether it was done.
    bool inOrder(InOrder step);
    // After a stop no entry is begun and no date given.
    void doStep(const InOrder& step, bool stopped);
    void doStepsDue(bool stopped);
    // Waits until few enough folders wait for their copies: each holds its folders open.
    bool makeRoomForFolder();
    // The common copy of a first backup: a file to the one other root, where its name was free
    // at the scan, while the scan holds both folders open. The copy itself checks that the
    // source is the one the scan saw and that the name is still free. None where it doesn't
    // apply.
    std::optional<bool> copyFileToFreeName(Item& item);
    // The end of that copy, however it was made: the item's new object, or what changed, or the
    // failure, logged.
    bool finishFreshCopy(Item& item, int destination, const ConcreteItem& master,
                         Result<ConcreteItem::FreshCopy> copied);
    // Hands such a copy to the workers, taking the item from `owner`; none when it doesn't
    // apply, else the run's answer.
    std::optional<bool> startFreshCopy(Item& item, std::unique_ptr<Item>& owner);
    // Finishes the started copies that are done, in order: every one when `all`, the oldest
    // at least when `oneAtLeast`. After a stop the rest are waited for and dropped.
    bool finishStartedCopies(bool all, bool oneAtLeast = false);
    bool finishStartedCopy(StartedCopies::Copy& copy);
    // After a file's copies: the catalog date when every copy was made, else the Stillpass mark.
    void noteFileCopied(Item& item, const ConcreteItem& master, bool allCopied);
    bool directoryAction(Item& item);
    // Once a folder's children have run: its copies that the run made or changed take the
    // winner's modification date, as copied files do.
    void datesOfFoldersFilled(Item& item);
    // A backup's folder that the source deleted and a destination has since filled: each
    // destination's copy that holds nothing the catalog never saw is removed whole; the others
    // stay for their children.
    bool sourceDeletedFolderAction(Item& item);

    // Archives or deletes the item's object under root `root`, looked up afresh by name, and
    // logs a failure; archiveFailure is the event for an archive folder that can't be had (30 or
    // 31), and archiveName the name the object takes in the archive. True when it is gone; the
    // error of a failure is left in `failure`.
    bool removeCopy(Item& item, int root, int archiveFailure, std::string_view archiveName,
                    std::optional<Error>& failure);
    // Archives (when the rules say so) or deletes an object that a copy has just replaced.
    Status disposeOfReplaced(Item& item, int root, ConcreteItem& replaced);
    // Puts an object into the archive folder for root `root` and the item's parent.
    // Makes the item's folder on a root with the winning copy's attributes, logging event 34
    // on failure and 35 for attributes that didn't apply; the error or warning goes to failure.
    bool createFolder(Item& item, int root, const ConcreteItem& master,
                      std::optional<Error>& failure);
    // folderFailed tells a missing archive folder from a failed move into it.
    Status archiveObject(Item& item, int root, ConcreteItem& object, std::string_view name,
                         bool& folderFailed);

    // False (logging event 25 and marking the item for the next run) when an object of the item
    // changed since the scan. Vanished objects count as changed unless vanishedIsChange is off.
    bool stillAsScanned(Item& item, int sourceRoot, bool wholeFolders, bool vanishedIsChange);
    // Logs event 25 with the changed paths and marks the item for the next run.
    void leaveChangedAlone(Item& item, const QStringList& changed);
    // After a root's step: a full disk or no memory ends the run (a global entry, fatal error).
    bool stopsTheRun(const std::optional<Error>& error);

    // Tells, in the item's entry, what the copy on `root` lost of the winning copy's attributes
    // for want of room on that root's file system, when no earlier copy there lost it.
    void warnOfAttributesNotKept(const Item& item, int root, const ConcreteItem& master);

    bool shouldCancel() const;
    bool shouldArchive(const Item& item, const ConcreteItem& object) const;
    void event(int code, const std::optional<Error>& error = std::nullopt,
               const QVariantMap& details = {});
    // The full path of the item's object on a root, or where it would be.
    static QString pathOnRoot(const Item& item, int root);
    static QVariantMap pathsDetails(const QString& path);
    static QVariantMap pathsDetails(const QString& source, const QString& destination);

    ItemRunContext& context_;
    model::Script& script_;
    const model::Settings* settings_;
    model::AbstractRunLog* log_;
    bool archivingEnabled_;
    bool triedWriting_ = false;
    bool itemsFailed_ = false;
    AttributesNotKept notKept_;
    // The roots were asked for the item being run, not for an earlier one: a folder copy's
    // listing takes that answer.
    bool rootsCheckedForItem_ = false;
    // The log that has what the run owes it written before anyone else's entry (through the
    // call below, which replaces the one put back at the end); without it, whatever the run does
    // beside copies under way waits for them first.
    RunLogWriting* orderedLog_;
    std::function<void()> logBefore_;
    // Starts writing the new files' data while the run goes on: the run's end flush then finds
    // little left. It outlives the copies that note to it.
    copier::FlushAhead flushAhead_;
    // The folders' steps waiting for copies, oldest first; they own what the copies need.
    std::deque<InOrder> inOrder_;
    std::size_t endsWaiting_ = 0;
    // Copies and steps are being finished: an entry begun meanwhile is in order already.
    bool finishing_ = false;
    // Made with the first copy handed to a worker.
    std::unique_ptr<StartedCopies> copies_;
};

} // namespace vorn::engine
