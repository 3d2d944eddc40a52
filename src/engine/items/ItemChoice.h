#pragma once

#include "engine/items/CopyFacts.h"
#include "engine/items/FolderDescendants.h"
#include "engine/items/Item.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace vorn::model {
class AbstractRunLog;
class Settings;
} // namespace vorn::model

namespace vorn::engine {

// The safeguard value that turns a doubtful case into a conflict for the user to resolve.
inline constexpr int kSafeguardConflict = 100;
// The value of "sgDestNewer" that lets a backup replace a destination copy newer than the source.
inline constexpr int kReplaceNewerDestination = 101;

// What a backup does with an item that only its destinations hold.
enum ExtraFilesHandling : int {
    kLeaveExtraFiles = 0,
    kDeleteExtraFilesSeenBefore = 1, // deleted when the catalog knew it: the source lost it
    kDeleteExtraFiles = 2,
};

// The settings the choice of action reads, taken once for a run.
struct ChoiceSettings {
    bool archivingEnabled = false;
    bool synchronizeDeletions = false;
    int extraFilesHandling = kLeaveExtraFiles; // values above 2 leave the item's action alone
    quint64 secondsSlop = 5;                   // dates at most this far apart count as equal
    int sgMultMods = 0;
    int sgModAndDeleted = 0;
    int sgDestNewer = 0;
    int sgNewDifferentMods = 0;

    static ChoiceSettings of(const model::Settings& settings);
};

// What stays the same for every item of a run.
struct ChoiceContext {
    ChoiceSettings settings;
    // Backup: the master root's position among the roots (its copy always wins); -1 when the
    // master root isn't among them, which is a programming error. Two-way: none (the newest
    // copy wins).
    std::optional<int> masterRoot;
    // The archive folder's path; empty when it is not known.
    QString archiveFolder;
    // Where vanished items and copies of different kinds are reported; none: not reported.
    model::AbstractRunLog* runLog = nullptr;
    // Walks a copy's descendants; empty: the real folder at the copy's path is walked.
    DescendantWalker walkDescendants;
};

// Decides what the run does with an item that no rule decided: compares its copies (one per
// root, in the roots' order) with each other and with the date the catalog remembers, and sets
// the item's action, reason, details and winning copy, and where it applies its run flag or its
// catalog date.
void chooseDefaultAction(Item& item, std::span<const CopyFacts> copies,
                         const ChoiceContext& context);
// The same over the item's concrete items.
void chooseDefaultAction(Item& item, const ChoiceContext& context);

// The winning copy by the choice's own rule: in a backup the master root's copy, when it exists;
// in a two-way script the newest copy, the first root's of copies with the same date. None
// when there is no such copy.
std::optional<int> winningCopy(std::span<const CopyFacts> copies, const ChoiceContext& context);

// The item's copies as its concrete items show them, one per root, written over copies.
void gatherCopyFacts(const Item& item, std::vector<CopyFacts>& copies);

} // namespace vorn::engine
