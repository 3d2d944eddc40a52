#include "engine/scan/ItemScanning.h"

#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/RunStatus.h"
#include "core/model/Settings.h"
#include "core/util/NameBytes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/rootengines/RootEngine.h"
#include "engine/rules/ItemRules.h"
#include "engine/runlog/RunLogWriting.h"
#include "engine/scan/ChildLookups.h"
#include "engine/scan/ListingAhead.h"
#include "engine/scan/LookupThreads.h"

#include <QFileInfo>

#include <utility>

#include <sys/stat.h>

namespace vorn::engine {

namespace {

const QString kPathsKey = QStringLiteral("Paths");
const QString kNoRootEngineLoc = QStringLiteral("3E1B0C9A-5D47-4F2B-8A61-7C2E9D0F4B13");

// The store's own files and the engine's folders beside it.
void gatherOwnFiles(const QString& storePath, dev_t& device, ino_t& inode,
                    std::vector<std::string>& names) {
    if (storePath.isEmpty()) return;
    const QFileInfo store(storePath);
    struct stat st;
    if (::stat(QFile::encodeName(store.absolutePath()).constData(), &st) != 0) return;
    device = st.st_dev;
    inode = st.st_ino;
    const std::string file = QFile::encodeName(store.fileName()).toStdString();
    names = {file, file + "-journal", "Runs", "Catalogs", "Intents"};
}

int objectCount(const Item& item) {
    int count = 0;
    for (int root = 0; root < item.numRoots(); ++root)
        if (item.concreteItem(root)) ++count;
    return count;
}

} // namespace

ChoiceContext choiceContextOf(model::RunScript& script) {
    ChoiceContext context;
    if (const model::Settings* settings = script.settings())
        context.settings = ChoiceSettings::of(*settings);
    if (model::Root* master = script.masterRoot())
        context.masterRoot = int(script.rootsArray().indexOf(master));
    if (context.settings.archivingEnabled) {
        // Any member of a list archive stands for it.
        model::Root* archive = script.archive();
        while (archive && !archive->containedRootsArray().isEmpty())
            archive = archive->anyContainedRoot();
        if (archive) context.archiveFolder = archive->localFSPath();
    }
    context.runLog = script.currentRunLog();
    return context;
}

ItemScanning::ItemScanning(ScanSetup setup)
    : setup_(std::move(setup)), script_(*setup_.script), settings_(script_.settings()),
      roots_(script_.rootsArray()), choice_(choiceContextOf(script_)),
      matching_(setup_.matching ? setup_.matching : &ownMatching_) {
    if (settings_) {
        rules_ = settings_->rulesArray();
        plainRules_ = PlainRules(rules_);
        resolveLinks_ = settings_->value(u"resolveLinks").toBool();
        settingUseMonitorData_ = settings_->value(u"useMonitorData").toBool();
    }
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    gatherOwnFiles(setup_.storePath, ownFiles_.device, ownFiles_.inode, ownFiles_.names);
}

ItemScanning::~ItemScanning() = default;

bool ItemScanning::rootsStillThere() {
    if (!setup_.rootsStillExist || setup_.rootsStillExist()) return true;
    if (setup_.fatalError) setup_.fatalError();
    return false;
}

bool ItemScanning::shouldCancel() const {
    return script_.shouldCancel() || script_.hadFatalError();
}

bool ItemScanning::scanItemWithAlsoRun(Item& item, bool alsoRun, uint8_t forceCopyFrom) {
    const std::optional<NextChild> next = std::exchange(next_, std::nullopt);
    script_.setCurrentItemAction(model::kCurrentActionScanning);
    if (next)
        script_.setCurrentItemPath(*next->folder, *next->name);
    else
        script_.setCurrentItemPath(item.subpath());
    if (shouldCancel()) return false;
    if (!item.parent() && !rootsStillThere()) return true;

    // Attributes read for this step are dropped at its end: the run reads them afresh, and a
    // preview of a million items does not keep them.
    // An item the run took is the run's alone from then on.
    std::unique_ptr<Item>* const detached = next ? next->detached : nullptr;
    struct DropAttributes {
        Item& item;
        std::unique_ptr<Item>* detached;
        ~DropAttributes() {
            if (detached && !*detached) return;
            for (int root = 0; root < item.numRoots(); ++root)
                if (ConcreteItem* object = item.concreteItem(root)) object->refreshAttributes();
        }
    } dropAttributes{item, detached};

    if (next && next->lookups) ahead_ = LookedUpAhead{next->lookups, next->index};
    if (next && next->listings) listedAhead_ = ListedAhead{&item, next->listings, next->index};
    if (!createConcreteItems(item, next ? next->onlyRoot : kNoRootIndex)) {
        checkMonitorData(item);
        markUnscanned(item);
        return true;
    }
    checkMonitorData(item);
    if (shouldCancel()) return false;

    // The choice logs an item found nowhere or one that is a file on one root and a folder on
    // another, and rules may log what they couldn't read: in the run log such entries come after
    // those of the items before. An item on one root alone, as in a folder just made, logs nothing
    // but what a rule writes, which has the runs settled only when it begins its entry: the
    // copies of a script with rules go on side by side. An item whose name can't be used is
    // refused before any choice: none of its copies is replaced or deleted for another's.
    const bool nameClash = next && next->nameClash;
    model::AbstractRunLog* const log = script_.currentRunLog();
    RunLogWriting* const writer =
        alsoRun && !rules_.isEmpty() ? dynamic_cast<RunLogWriting*>(log) : nullptr;
    const bool rulesMayLog = alsoRun && !rules_.isEmpty() && log && !writer;
    const bool refused = (namesRestricted_ || nameClash) && refuseUnusableName(item, nameClash);
    if (!refused && alsoRun && (rulesMayLog || objectCount(item) != 1) && !settleRuns())
        return false;
    if (!refused) {
        // The call the log had before (the run's own, where it has one) is put back after.
        struct SettledBeforeEntries {
            RunLogWriting* writer;
            std::function<void()> before;
            ~SettledBeforeEntries() {
                if (writer) writer->setBeforeEntry(std::move(before));
            }
        } settled{writer, writer ? writer->setBeforeEntry([this] { (void)settleRuns(); })
                                 : std::function<void()>()};
        chooseAction(item, plainRules_, *matching_, choice_);
    }
    if (item.useMonitorData()) noteOtherNames(item);
    if (forceCopyFrom != kNoRootIndex) forceSource(item, forceCopyFrom);
    if (shouldCancel()) return false;

    const bool folder = item.action() == int32_t(ItemAction::Directory);
    if (setup_.interactive && !folder) calculateStatistics(item);
    if (alsoRun && runItem_ && !runItem_(item, detached)) return false;
    if (detached && !*detached) return true;
    if (shouldCancel()) return false;

    if (item.action() != int32_t(ItemAction::Directory)) {
        // Without an application nobody changes a decision: what the run leaves alone keeps no
        // objects.
        if (!alsoRun && !setup_.interactive && item.parent() && !item.needsToRun())
            item.letGoOfConcreteItems();
        return true;
    }
    const bool result = scanChildrenWithAlsoRun(item, alsoRun, kNoRootIndex);
    if (setup_.interactive) calculateStatistics(item);
    return result;
}

void ItemScanning::forceSource(Item& item, uint8_t root) {
    const auto action = ItemAction(item.action());
    if (action == ItemAction::Excluded || action == ItemAction::Error) return;
    if (root < item.numRoots() && item.attrsOfConcreteItem(root)) {
        item.setMasterCopyIdx(root);
        item.setAction(int32_t(ItemAction::Copy), reason::kForcedByParent);
    } else {
        item.setAction(int32_t(ItemAction::Delete), reason::kForcedByParent);
    }
}

Result<std::unique_ptr<ConcreteItem>>
ItemScanning::lookUpConcreteItem(const Item& item, int root,
                                 const std::optional<LookedUpAhead>& ahead) {
    const Item* parent = item.parent();
    if (!parent) {
        RootEngine* engine = root < roots_.size() ? engineOf(roots_.at(root)) : nullptr;
        if (!engine)
            return Error::vorn(0, kNoRootEngineLoc, QStringLiteral("The root can't be scanned"));
        return engine->concreteItemWithError();
    }
    const ConcreteItem* folder = parent->concreteItem(root);
    if (!folder) return std::unique_ptr<ConcreteItem>();
    // A root can't have a name it can't hold: asked for one, some file systems fail the lookup.
    if (namesRestricted_ && std::size_t(root) < nameRules_.size() &&
        nameRules_[std::size_t(root)].whyCantHold(item.nativeName()) != fs::UnholdableName::None)
        return std::unique_ptr<ConcreteItem>();
    return ahead ? ahead->lookups->take(ahead->index, root)
                 : folder->concreteChildNamed(item.nativeName(), resolveLinks_);
}

bool ItemScanning::createConcreteItems(Item& item, uint8_t onlyRoot) {
    const std::optional<LookedUpAhead> ahead = std::exchange(ahead_, std::nullopt);
    std::optional<Result<std::unique_ptr<ConcreteItem>>> inOnlyRoot;
    if (onlyRoot != kNoRootIndex) {
        if (item.concreteItem(onlyRoot)) return true;
        inOnlyRoot = lookUpConcreteItem(item, onlyRoot, ahead);
        if (*inOnlyRoot) {
            item.setConcreteItem(onlyRoot, std::move(*inOnlyRoot).value());
            return true;
        }
    }
    // Where even the one root's lookup failed, every root is looked in, so that the failure
    // of each is reported.
    bool allFound = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (item.concreteItem(root)) continue;
        Result<std::unique_ptr<ConcreteItem>> found =
            root == onlyRoot && inOnlyRoot
                ? std::move(*inOnlyRoot)
                : lookUpConcreteItem(item, root, onlyRoot == kNoRootIndex ? ahead : std::nullopt);
        if (!found) {
            reportLookupFailure(item, root, found.error());
            allFound = false;
            continue;
        }
        item.setConcreteItem(root, std::move(found).value());
    }
    return allFound;
}

void ItemScanning::reportLookupFailure(const Item& item, int root, const Error& error) {
    lookupFailure_ = stringForError(error);
    model::AbstractRunLog* log = script_.currentRunLog();
    if (!log) return;
    // A stop the settling brings is seen by the next cancel test.
    (void)settleRuns();
    log->beginLogEntry(item.subpath(), quint8(ItemAction::Error));
    QVariantMap details;
    if (const Item* parent = item.parent())
        if (const ConcreteItem* folder = parent->concreteItem(root))
            details.insert(kPathsKey, QStringList{folder->path() + u'/' + item.displayName()});
    log->eventWithEventCode(event::kCouldntAccessItem, error, details);
}

void ItemScanning::markUnscanned(Item& item) {
    somethingUnscanned_.store(true, std::memory_order_relaxed);
    // The preview names the cause beside the item, not only in the run's log.
    QVariantMap details;
    if (!lookupFailure_.isEmpty())
        details.insert(Item::kCauseKey, std::exchange(lookupFailure_, {}));
    item.setAction(int32_t(ItemAction::Error), reason::kCouldntScanAllCopies, details);
}

bool ItemScanning::shouldArchiveConcreteItem(const Item& item, const ConcreteItem& concreteItem) {
    if (!settings_) return false;
    return engine::shouldArchiveConcreteItem(item, concreteItem, *settings_, *matching_);
}

} // namespace vorn::engine
