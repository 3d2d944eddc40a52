#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// The events a run records: 0-4 completed operations, 10-47 problems met during a run, 100-102
// problems the run-log reader finds itself, 126 an internal error, 127 for tests only.
namespace event {
inline constexpr std::uint16_t kArchive = 0;
inline constexpr std::uint16_t kDelete = 1;
inline constexpr std::uint16_t kCopy = 2;
inline constexpr std::uint16_t kCreateDirectory = 3;
inline constexpr std::uint16_t kCopyAttributes = 4;
inline constexpr std::uint16_t kItemVanished = 10;
inline constexpr std::uint16_t kFileFolderMismatch = 11;
inline constexpr std::uint16_t kCouldntPrepareBase = 12;
inline constexpr std::uint16_t kCouldntReleaseBase = 13;
inline constexpr std::uint16_t kCouldntChangeUser = 14;
inline constexpr std::uint16_t kCouldntAccessItem = 15;
inline constexpr std::uint16_t kCouldntGetArchiveFolder = 16;
inline constexpr std::uint16_t kDiskFull = 17;
inline constexpr std::uint16_t kCouldntSynchronizeWithHelper = 18;
inline constexpr std::uint16_t kCouldntSaveCatalog = 19;
inline constexpr std::uint16_t kCouldntDeleteCatalog = 20;
inline constexpr std::uint16_t kCouldntMakeBootable = 21;
inline constexpr std::uint16_t kMustRunAsRoot = 22;
inline constexpr std::uint16_t kBaseVanished = 24;
inline constexpr std::uint16_t kConflict = 25;
inline constexpr std::uint16_t kUndefinedBase = 26;
inline constexpr std::uint16_t kCouldntUnmountVolume = 27;
inline constexpr std::uint16_t kCouldntRemoveCompressedArchive = 28;
inline constexpr std::uint16_t kCouldntCompressArchive = 29;
inline constexpr std::uint16_t kCouldntCreateArchiveSubfolder = 30;
inline constexpr std::uint16_t kArchivalFailed = 31;
inline constexpr std::uint16_t kDeletionFailed = 32;
inline constexpr std::uint16_t kCopyFailed = 33;
inline constexpr std::uint16_t kDirectoryCreationFailed = 34;
inline constexpr std::uint16_t kCouldntCopyAttributes = 35;
inline constexpr std::uint16_t kBaseImproperlyConfigured = 36;
inline constexpr std::uint16_t kCouldntFindDisk = 37;
inline constexpr std::uint16_t kCouldntMountLocalDisk = 38;
inline constexpr std::uint16_t kVolumeNotMounted = 39;
inline constexpr std::uint16_t kCouldntMountNetworkVolume = 40;
inline constexpr std::uint16_t kCouldntFindNetworkVolume = 41;
inline constexpr std::uint16_t kCouldntMountDiskImage = 42;
inline constexpr std::uint16_t kCouldntReadComments = 43;
inline constexpr std::uint16_t kCouldntOpenFileForAction = 44;
inline constexpr std::uint16_t kOutOfMemory = 45;
inline constexpr std::uint16_t kNestedBase = 46;
inline constexpr std::uint16_t kVolumeUUIDNotUnique = 47;
inline constexpr std::uint16_t kCouldntOpenLog = 100;
inline constexpr std::uint16_t kLogCorrupt = 101;
inline constexpr std::uint16_t kLogCorruptEntry = 102;
inline constexpr std::uint16_t kInternalError = 126;
inline constexpr std::uint16_t kFalseError = 127;
} // namespace event

// One row of the event table. helpAnchor is null for none; anchorFromError marks the events
// whose anchor comes from their error.
struct EventInfo {
    std::uint16_t code;
    const char* text;
    std::uint8_t severity;
    const char* helpAnchor;
    bool anchorFromError;
};

// The row of a known event code, or null.
const EventInfo* eventInfo(std::uint32_t code);

// The event's text; an unknown code reads "Internal error (<code>)".
QString descriptionForCode(std::uint32_t code);

// The event's severity. An unknown code is a programming error, but it must not end a run: it
// is logged and counts as an error (2).
std::uint8_t severityForEventCode(std::uint32_t code);

} // namespace vorn
