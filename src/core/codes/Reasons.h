/*
 * Gives names to the numeric codes that explain an item's planned action and declares the lookup
 * of their text. The switch in Reasons.cpp repeats the values as plain numbers, so a code added or
 * renumbered here needs the same change there; otherwise it shows the unknown-code message or
 * another reason's text.
 */
#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// Why a scan-tree item got its planned action.
namespace reason {
// A listed code with its own text, unlike a number that has no constant here.
inline constexpr std::int32_t kUnknown = 0;
inline constexpr std::int32_t kChosenByUser = 1;
inline constexpr std::int32_t kForcedByParent = 2;
inline constexpr std::int32_t kIsBaseDirectory = 3;
inline constexpr std::int32_t kIsArchiveFolder = 4;
inline constexpr std::int32_t kVanished = 5;
inline constexpr std::int32_t kLeaveInDestination = 6;
inline constexpr std::int32_t kRemoveExtraFiles = 7;
inline constexpr std::int32_t kDeletedFromSource = 8;
inline constexpr std::int32_t kNotPreviouslySeenInSource = 9;
inline constexpr std::int32_t kSpecialType = 10;
inline constexpr std::int32_t kFolderAndFile = 11;
inline constexpr std::int32_t kDeletedSinceLastRun = 12;
inline constexpr std::int32_t kDirectoryExists = 13;
inline constexpr std::int32_t kNewItem = 14;
inline constexpr std::int32_t kReplaceNewerInDestination = 15;
inline constexpr std::int32_t kFileUpdated = 16;
// The texts of this code and the next refer the user to the log.
inline constexpr std::int32_t kCouldntScanAllCopies = 17;
inline constexpr std::int32_t kNameUnusable = 18;
inline constexpr std::int32_t kChangedWithinTolerance = 19;
inline constexpr std::int32_t kStoredUnencrypted = 20;
inline constexpr std::int32_t kStoredEncrypted = 21;
inline constexpr std::int32_t kExcludedByRule = 50;
// The texts from 100 to 104 describe copies that changed since the last run or disagree with each
// other.
inline constexpr std::int32_t kDestinationModified = 100;
inline constexpr std::int32_t kMultipleModified = 101;
inline constexpr std::int32_t kModifiedAndDeleted = 102;
inline constexpr std::int32_t kDestinationNewer = 103;
inline constexpr std::int32_t kNewItemDatesDiffer = 104;
inline constexpr std::int32_t kInSynch = 127;
} // namespace reason

// The reason's text; any other value, negative ones included, reads
// "Unknown reason code (<value>)".
QString stringForReason(std::int32_t reason);

} // namespace vorn
