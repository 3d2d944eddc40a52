/*
 * Answers D-Bus calls about the items of a ready preview, naming items by numbers instead of
 * pointers. A client starts from the handles of the tree tops, gets further ones from the child
 * lists, and passes them back to read or change items. Each slot that takes a handle resolves it
 * through itemFor, which checks the caller, compares the trees with those the handles were made
 * for, and only then looks the handle up. When a check fails, an error reply goes out and the slot
 * returns an empty or zero value. The two handle maps and handedOutTrees_ must change together.
 */
#include "engine/server/PreviewItemServer.h"

#include "core/fs/ItemAttributes.h"
#include "core/ipc/PackedPreviewPageWriter.h"
#include "core/model/RunStatus.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemAction.h"
#include "engine/items/ItemScript.h"

#include <QDBusError>

#include <algorithm>

namespace vorn::engine {

namespace {

// Whether each root holds the item, as the scan saw it: the objects aren't looked at again, as
// a look at each copy of a folder's thousands of rows would hold the answer past its time. A
// choice of a copy that has gone since is still refused when it is made.
// One byte per root, 0 or 1.
void heldAsScanned(const Item& item, QByteArray& held) {
    held.resize(item.numRoots());
    for (int root = 0; root < item.numRoots(); ++root)
        held[root] = char(item.letGoOf(root) || item.concreteItem(root) != nullptr);
}

} // namespace

PreviewItemServer::PreviewItemServer(Source source, engine::CallerAdmission admission,
                                     QObject* parent)
    : QObject(parent), source_(std::move(source)), admission_(std::move(admission)) {
    ipc::registerPreviewChildSummary();
    ipc::registerPreviewItemAttributes();
}

// Outside a D-Bus call there is no message to answer, so a direct caller sees only the returned
// value. Within one, sendErrorReply also holds back the normal reply, so what the slot returns
// afterwards isn't sent.
void PreviewItemServer::refuse(const QString& name, const QString& message) {
    if (calledFromDBus()) sendErrorReply(name, message);
}

std::optional<QList<Item*>> PreviewItemServer::currentRoots() {
    QList<Item*> roots;
    // A preview that isn't ready leaves the list empty. That still goes through the comparison
    // below, so the handles of a preview that ended are dropped before nullopt is returned.
    if (source_.runStatus() == model::kRunStatusPreviewReady) roots = source_.previewRoots();
    roots.removeAll(nullptr);
    std::vector<std::pair<Item*, quint64>> trees;
    for (Item* root : roots)
        trees.emplace_back(root, root->script().treeSerial());
    // The serial is compared along with the pointer, so a tree rebuilt under the same top, or a
    // new top at an old address, is noticed when its serial differs.
    if (trees != handedOutTrees_) {
        // New trees or none: every handle of the old ones goes.
        items_.clear();
        // nextHandle_ isn't set back: if 1 to 7 were handed out, the next item gets 8, and a
        // client still holding 7 is told there is no such item instead of reaching a different
        // one.
        handles_.clear();
        handedOutTrees_ = std::move(trees);
    }
    if (roots.isEmpty()) return std::nullopt;
    return roots;
}

// Admission is checked first, so a refused caller neither learns the preview's state nor causes
// the handles to be refreshed. After true, handedOutTrees_ holds at least one tree, which
// previewRoot relies on when it takes the front.
bool PreviewItemServer::previewReady() {
    if (!admission_.admits(*this)) {
        refuse(QDBusError::errorString(QDBusError::AccessDenied),
               QStringLiteral("Only the store's owner and root may drive this engine"));
        return false;
    }
    if (currentRoots()) return true;
    refuse(ipc::kPreviewNotReadyError, QStringLiteral("The preview is not ready"));
    return false;
}

// Uses the same handle maps as the slots, so a client can pass these handles to them. It checks no
// caller and sends no error; nullopt alone tells that nothing is ready.
std::optional<QList<qulonglong>> PreviewItemServer::readyRootHandles() {
    const std::optional<QList<Item*>> roots = currentRoots();
    if (!roots) return std::nullopt;
    QList<qulonglong> handles;
    for (Item* root : *roots)
        handles.append(handleFor(root));
    return handles;
}

// The root is unsigned, so only the upper end needs a test: an item with 2 roots takes 0 and 1 and
// refuses 2.
bool PreviewItemServer::rootInRange(const Item& item, uchar root) {
    if (root < item.numRoots()) return true;
    refuse(ipc::kPreviewInvalidValueError, QStringLiteral("There is no root %1").arg(root));
    return false;
}

// try_emplace adds only when the pointer is new, and the counter moves on only then: the first
// item gets 1, asking again gives 1, the next item gets 2. Starting at 1 leaves 0 free for
// previewRoot's refusals.
qulonglong PreviewItemServer::handleFor(Item* item) {
    auto [it, added] = handles_.try_emplace(item, nextHandle_);
    if (added) items_.emplace(nextHandle_++, item);
    return it->second;
}

// previewReady has to run before the lookup, because it clears items_ when the trees changed. On
// null the error reply has already been dealt with, so callers just return.
Item* PreviewItemServer::itemFor(qulonglong handle) {
    if (!previewReady()) return nullptr;
    const auto it = items_.find(handle);
    if (it == items_.end()) {
        refuse(ipc::kPreviewNoSuchItemError,
               QStringLiteral("No preview item has the handle %1").arg(handle));
        return nullptr;
    }
    return it->second;
}

qulonglong PreviewItemServer::previewRoot() {
    return previewReady() ? handleFor(handedOutTrees_.front().first) : 0;
}

QList<qulonglong> PreviewItemServer::previewRoots() {
    QList<qulonglong> handles;
    if (!previewReady()) return handles;
    for (const auto& [top, serial] : handedOutTrees_)
        handles.append(handleFor(top));
    return handles;
}

QString PreviewItemServer::displayName(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->displayName() : QString();
}

int PreviewItemServer::action(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->action() : 0;
}

void PreviewItemServer::userSetAction(qulonglong handle, int action) {
    Item* item = itemFor(handle);
    if (!item) return;
    if (const Status set = item->userSetAction(action); !set)
        refuse(ipc::kPreviewInvalidValueError, set.error().description());
}

bool PreviewItemServer::userDidSetAction(qulonglong handle) {
    Item* item = itemFor(handle);
    return item && item->userDidSetAction();
}

uchar PreviewItemServer::masterCopyIdx(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->masterCopyIdx() : 0;
}

void PreviewItemServer::userSetMasterCopyIdx(qulonglong handle, uchar root) {
    Item* item = itemFor(handle);
    if (!item) return;
    if (const Status set = item->userSetMasterCopyIdx(root); !set)
        refuse(ipc::kPreviewInvalidValueError, set.error().description());
}

QList<qulonglong> PreviewItemServer::filteredChildren(qulonglong handle) {
    Item* item = itemFor(handle);
    QList<qulonglong> children;
    if (!item) return children;
    for (Item* child : item->filteredChildren())
        children.append(handleFor(child));
    return children;
}

QVariantMap PreviewItemServer::script(qulonglong handle) {
    Item* item = itemFor(handle);
    if (!item) return {};
    const ItemScript& script = item->script();
    return {{ipc::kPreviewScriptUUIDKey, script.uuid()},
            {ipc::kPreviewScriptNameKey, script.name()},
            {ipc::kPreviewScriptArchiveKey, script.archiveDescription()},
            {ipc::kPreviewScriptArchivePathKey, script.archiveLastSeenPath()}};
}

uchar PreviewItemServer::numRoots(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? uchar(item->numRoots()) : 0;
}

ipc::PreviewItemAttributes PreviewItemServer::attrsOfConcreteItem(qulonglong handle, uchar root) {
    ipc::PreviewItemAttributes copy;
    Item* item = itemFor(handle);
    // A root out of range gets an error reply, while a valid root without an object gets an
    // ordinary answer with the struct's defaults.
    if (!item || !rootInRange(*item, root)) return copy;
    const fs::ItemAttributes* attributes = item->attrsOfConcreteItem(root);
    if (!attributes) return copy;
    copy.exists = true;
    copy.path = attributes->path();
    copy.kind = qint32(attributes->kind());
    copy.modDate = attributes->modDate();
    copy.creationDate = attributes->creationDate();
    copy.label = attributes->label();
    copy.hfsType = attributes->hfsType();
    copy.hfsCreator = attributes->hfsCreator();
    copy.size = attributes->size();
    return copy;
}

QString PreviewItemServer::concreteItemPath(qulonglong handle, uchar root) {
    Item* item = itemFor(handle);
    if (!item || !rootInRange(*item, root)) return {};
    const fs::ItemAttributes* attributes = item->attrsOfConcreteItem(root);
    return attributes ? attributes->path() : QString();
}

uint PreviewItemServer::countForAction(qulonglong handle, int action) {
    Item* item = itemFor(handle);
    if (!item) return 0;
    // The count comes back without a status, so a bad code has to be refused here; a plain 0 would
    // look like a real count.
    if (!isValidItemAction(action)) {
        refuse(ipc::kPreviewInvalidValueError,
               QStringLiteral("%1 is not an action code").arg(action));
        return 0;
    }
    return item->countForAction(action);
}

qlonglong PreviewItemServer::rootSizeDeltaForIndex(qulonglong handle, uchar root) {
    Item* item = itemFor(handle);
    if (!item || !rootInRange(*item, root)) return 0;
    return item->rootSizeDeltaForIndex(root);
}

qlonglong PreviewItemServer::archSizeDelta(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->archSizeDelta() : 0;
}

uint PreviewItemServer::scriptNumPreviewItemsHidden(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->scriptNumPreviewItemsHidden() : 0;
}

bool PreviewItemServer::matchesFiltering(qulonglong handle) {
    return itemFor(handle) != nullptr;
}

void PreviewItemServer::setMatchesFiltering(qulonglong handle, bool) {
    // Called for its checks alone: a stale handle still gets its error reply, and the flag is
    // ignored.
    itemFor(handle);
}

void PreviewItemServer::filterItemAndChildren(qulonglong handle) {
    itemFor(handle);
}

int PreviewItemServer::getAction(qulonglong handle, bool& userDidSetAction) {
    // Qt D-Bus sends a non-const reference parameter as a further return value; it is set first so
    // that a refused call leaves it defined.
    userDidSetAction = false;
    Item* item = itemFor(handle);
    if (!item) return 0;
    int32_t action = 0;
    item->getAction(&action, &userDidSetAction);
    return action;
}

QList<bool> PreviewItemServer::getCItemExistenceArray(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->cItemExistenceArray() : QList<bool>();
}

QList<ipc::PreviewChildSummary> PreviewItemServer::childrenSummaries(qulonglong handle) {
    Item* item = itemFor(handle);
    if (!item) return {};
    const std::vector<Item*> children = item->filteredChildren();
    return summariesOf(children, 0, children.size());
}

QByteArray PreviewItemServer::childrenPage(qulonglong handle, uint first, uint count) {
    Item* item = itemFor(handle);
    if (!item) return {};
    const std::vector<Item*> children = item->filteredChildren();
    // Clamped first, so the subtraction below can't wrap. A first row past the end gives a page
    // with no rows that still carries the total.
    const std::size_t from = std::min<std::size_t>(first, children.size());
    // With 250 children, first 200 and count 100, 50 are left, so the page holds 50 rows, or
    // kPreviewChildrenPageRows if that is smaller.
    const std::size_t rows = std::min<std::size_t>(
        {std::size_t(count), std::size_t(ipc::kPreviewChildrenPageRows), children.size() - from});
    ipc::PackedPreviewPageWriter page(quint8(item->numRoots()), quint32(children.size()));
    QByteArray held;
    for (std::size_t i = from; i < from + rows; ++i) {
        Item* child = children[i];
        ipc::PackedPreviewRow row;
        row.handle = handleFor(child);
        child->getAction(&row.action, &row.userDidSetAction);
        row.masterCopyIdx = child->masterCopyIdx();
        // Asks for the filtered children, so a folder whose children are all filtered out is
        // reported as having none.
        row.hasChildren = !child->filteredChildren().empty();
        row.reasonCode = child->reasonCode();
        heldAsScanned(*child, held);
        const QByteArray cause =
            row.action == int32_t(ItemAction::Error) ? child->cause().toUtf8() : QByteArray();
        page.add(row, child->displayName().toUtf8(), held, cause);
    }
    return page.finish();
}

QList<ipc::PreviewChildSummary> PreviewItemServer::summariesOf(const std::vector<Item*>& children,
                                                               std::size_t first,
                                                               std::size_t count) {
    QList<ipc::PreviewChildSummary> rows;
    rows.reserve(qsizetype(count));
    QByteArray held;
    for (std::size_t i = first; i < first + count; ++i) {
        Item* child = children[i];
        ipc::PreviewChildSummary row;
        row.handle = handleFor(child);
        row.displayName = child->displayName();
        child->getAction(&row.action, &row.userDidSetAction);
        row.masterCopyIdx = child->masterCopyIdx();
        heldAsScanned(*child, held);
        for (const char root : std::as_const(held))
            row.existence.append(root != 0);
        row.hasChildren = !child->filteredChildren().empty();
        row.reasonCode = child->reasonCode();
        if (row.action == int32_t(ItemAction::Error)) row.cause = child->cause();
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace vorn::engine
