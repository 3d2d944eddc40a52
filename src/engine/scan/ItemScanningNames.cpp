/*
 * Finds names that some root cannot hold, or that clash where a root folds case, and turns such
 * items into errors. Each root's rules are learned once and kept by root index; markClashingNames
 * and refuseUnusableName work from them, and find nothing before they are learned. A refusal sets
 * the item's action to Error and, where there is a current run log, writes an entry there too.
 */
#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/RunScript.h"
#include "engine/items/ConcreteItem.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/scan/ItemScanning.h"
#include "engine/scan/NameClashes.h"

namespace vorn::engine {

namespace {

const QString kNameClashLoc = QStringLiteral("6F1D2C84-3B9E-4A57-8C20-E5D7A91B4F36");
const QString kUnholdableNameLoc = QStringLiteral("A3E85B19-7C42-4D6F-9B01-2F68C4D7E5A0");
const QString kPathsKey = QStringLiteral("Paths");

// Returns 0 for None, which refuseUnusableName reads as no obstacle and goes on to its next test.
std::int32_t errorCodeOf(fs::UnholdableName why) {
    switch (why) {
    case fs::UnholdableName::ForbiddenCharacter:
        return ownError::kNameForbiddenCharacter;
    case fs::UnholdableName::ControlCharacter:
        return ownError::kNameControlCharacter;
    case fs::UnholdableName::NotUtf8:
        return ownError::kNameNotUtf8;
    case fs::UnholdableName::TrailingDotOrSpace:
        return ownError::kNameTrailingDotOrSpace;
    case fs::UnholdableName::NotAscii:
        return ownError::kNameNotAscii;
    case fs::UnholdableName::TooLongWithSuffix:
        return ownError::kNameTooLongEncrypted;
    case fs::UnholdableName::None:
        break;
    }
    return 0;
}

// Whether some root holds the item as something other than a folder.
bool isFileSomewhere(const Item& item) {
    for (int root = 0; root < item.numRoots(); ++root)
        if (const fs::ItemAttributes* attributes = item.attrsOfConcreteItem(root);
            attributes && attributes->kind() != fs::ItemKind::Folder)
            return true;
    return false;
}

} // namespace

void ItemScanning::learnNameRules(const Item& item) {
    if (nameRulesLearned_) return;
    nameRulesLearned_ = true;
    // The roots are reached through the top item's objects, so it does not matter which folder the
    // scan asks for first.
    const Item* top = &item;
    while (top->parent())
        top = top->parent();
    nameRules_.assign(std::size_t(top->numRoots()), fs::NameRules());
    for (int root = 0; root < top->numRoots(); ++root) {
        const ConcreteItem* object = top->concreteItem(root);
        const ConcreteRoot* concrete = object ? object->concreteRoot() : nullptr;
        if (!concrete) continue;
        // This refers to the stored copy, so the suffix length set next does not reach the root's
        // own rules.
        fs::NameRules& rules = nameRules_[std::size_t(root)] = concrete->names;
        if (concrete->encrypted) rules.fileNameSuffix = std::uint8_t(kEncryptedSuffix.size());
        namesFold_ = namesFold_ || rules.foldsCase;
        namesRestricted_ = namesRestricted_ || rules.restrictsNames() || rules.fileNameSuffix > 0;
    }
}

// Leaves clashing as it came when no root folds case; the scan passes an empty one and reads an
// index past its end as no clash.
void ItemScanning::markClashingNames(const std::vector<std::string>& names,
                                     std::vector<bool>& clashing) {
    // Only where a root folds case: other scans pay nothing.
    if (namesFold_) markNameClashes(names, clashing);
}

bool ItemScanning::refuseUnusableName(Item& item, bool nameClash) {
    const Item* parent = item.parent();
    if (!parent) return false;
    int root = -1;
    std::int32_t code = 0;
    std::uint16_t eventCode = event::kCouldntAccessItem;
    if (nameClash) {
        for (std::size_t r = 0; r < nameRules_.size() && root < 0; ++r)
            if (nameRules_[r].foldsCase) root = int(r);
        code = ownError::kNameClash;
    } else {
        // A root that holds the item holds its name, whatever its rules say. A file's stored
        // name may be longer than its own.
        const bool file = isFileSomewhere(item);
        // Stops at the first root that lacks the item and cannot hold its name: with the item on
        // root 0 only and its name forbidden on root 1, root 0 is skipped and root becomes 1. The
        // file rule is asked only when the general rules raise nothing.
        for (std::size_t r = 0; r < nameRules_.size() && !code; ++r) {
            const fs::NameRules& rules = nameRules_[r];
            if (item.concreteItem(int(r))) continue;
            if (rules.restrictsNames()) code = errorCodeOf(rules.whyCantHold(item.nativeName()));
            if (!code && file && item.nativeName() != kPlainInEncryptedRoot)
                code = errorCodeOf(rules.whyCantHoldFile(item.nativeName()));
            if (code) root = int(r);
        }
        eventCode = event::kCopyFailed;
    }
    // A clash sets its code even when no root folds case; root is then still -1, so both are
    // tested.
    if (!code || root < 0) return false;

    QVariantMap details;
    QString where;
    // Without the parent folder on that root there is no path to give: details stay empty and the
    // error carries the display name.
    if (const ConcreteItem* folder = parent->concreteItem(root)) {
        where = folder->path() + u'/' + item.displayName();
        details.insert(kPathsKey, QStringList{where});
    }
    if (model::AbstractRunLog* log = script_.currentRunLog()) {
        // A stop the settling brings is seen by the next cancel test.
        (void)settleRuns();
        log->beginLogEntry(item.subpath(), quint8(ItemAction::Error));
        log->eventWithEventCode(
            eventCode,
            Error::vorn(code, nameClash ? kNameClashLoc : kUnholdableNameLoc,
                        where.isEmpty() ? item.displayName() : where),
            details);
    }
    item.setAction(int32_t(ItemAction::Error), reason::kNameUnusable, details);
    return true;
}

} // namespace vorn::engine
