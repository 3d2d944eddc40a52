#pragma once

#include <QtGlobal>

#include <cstddef>

// The packed page of preview rows the engine sends for a page of an item's children, in one
// byte array (docs/preview-page-format.md). All numbers are little-endian and unaligned.
//
//   header        kPreviewPageHeaderSize bytes (the offsets below)
//   existences    existenceCount ways of existing, numRoots bytes each, every byte 0 or 1
//   rows          rowCount records of kPreviewPageRowSize bytes (the offsets below)
//   names         every row's name in UTF-8, one after another in row order
//   causes        every row's cause in UTF-8, one after another in row order
//
// The page is exactly that long: a byte more or less is a damaged page.
namespace vorn::ipc::previewPage {

inline constexpr char kMagic[4] = {'V', 'P', 'P', 'G'};
inline constexpr quint16 kVersion = 1;

// The header.
inline constexpr std::size_t kMagicAt = 0;           // 4 bytes, kMagic
inline constexpr std::size_t kVersionAt = 4;         // u16, kVersion
inline constexpr std::size_t kNumRootsAt = 6;        // u8, bytes per way of existing
inline constexpr std::size_t kHeaderReservedAt = 7;  // u8, 0
inline constexpr std::size_t kTotalAt = 8;           // u32, the item's filtered children in all
inline constexpr std::size_t kRowCountAt = 12;       // u32
inline constexpr std::size_t kExistenceCountAt = 16; // u32, at most rowCount
inline constexpr std::size_t kNamesSizeAt = 20;      // u32, the sum of the rows' name sizes
inline constexpr std::size_t kCausesSizeAt = 24;     // u32, the sum of the rows' cause sizes
inline constexpr std::size_t kHeaderSize = 28;

// A row's record.
inline constexpr std::size_t kHandleAt = 0;         // u64, the child's handle
inline constexpr std::size_t kNameSizeAt = 8;       // u32
inline constexpr std::size_t kCauseSizeAt = 12;     // u32, 0 but for an error
inline constexpr std::size_t kActionAt = 16;        // i32
inline constexpr std::size_t kReasonCodeAt = 20;    // i32
inline constexpr std::size_t kExistenceAt = 24;     // u16, below existenceCount
inline constexpr std::size_t kMasterCopyIdxAt = 26; // u8
inline constexpr std::size_t kFlagsAt = 27;         // u8, kFlag... bits, the others 0
inline constexpr std::size_t kRowSize = 28;

inline constexpr quint8 kFlagUserDidSetAction = 0x01;
inline constexpr quint8 kFlagHasChildren = 0x02;
inline constexpr quint8 kKnownFlags = kFlagUserDidSetAction | kFlagHasChildren;

} // namespace vorn::ipc::previewPage
