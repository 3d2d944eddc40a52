/*
 * Holds a constant table of the known run events and answers lookups by code. eventInfo finds the
 * row by binary search; descriptionForCode and severityForEventCode take one field from that row,
 * each with its own fallback for a code that has none. The search needs ascending codes, which a
 * compile-time check enforces. The table never changes, so lookups need no set-up or locking of
 * it.
 */
#include "core/codes/EventCodes.h"

#include "core/codes/Severity.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <iterator>

namespace vorn {

namespace {

// Leaves the plain literal in place, which lets the table be constexpr. The rows therefore hold
// untranslated text, and descriptionForCode translates at each lookup.
#define TEXT(s) QT_TRANSLATE_NOOP("Localizable", s)
// Shorthands for the severity column of the table. In its rows a true last field goes with a null
// help anchor (31 to 35 and 44): helpAnchorForEvent looks at that flag first, so a fixed anchor
// beside it would have no effect.
constexpr std::uint8_t S = severity::kSuccess;
constexpr std::uint8_t W = severity::kWarning;
constexpr std::uint8_t E = severity::kError;

// Sorted by code.
constexpr std::array kEvents = {
    EventInfo{0, TEXT("Archive"), S, nullptr, false},
    EventInfo{1, TEXT("Delete"), S, nullptr, false},
    EventInfo{2, TEXT("Copy"), S, nullptr, false},
    EventInfo{3, TEXT("Create directory"), S, nullptr, false},
    EventInfo{4, TEXT("Copy attributes"), W, nullptr, false},
    EventInfo{10, TEXT("Item vanished"), E, "itemvanished", false},
    EventInfo{11, TEXT("Can't synchronize file with folder"), E, "typemismatch", false},
    EventInfo{12, TEXT("Couldn't prepare base directory"), E, "openfailed", false},
    EventInfo{13, TEXT("Couldn't release/unmount base directory"), E, "closefailed", false},
    EventInfo{14, TEXT("Couldn't change user"), E, "couldntchangeuser", false},
    EventInfo{15, TEXT("Couldn't access file/folder"), E, nullptr, false},
    EventInfo{16, TEXT("Couldn't get current archive folder"), E, "invalidarchive", false},
    EventInfo{17, TEXT("Disk full"), E, "diskfull", false},
    EventInfo{18, TEXT("Couldn't synchronize with Helper"), W, "cantsynchwithhelper", false},
    EventInfo{19, TEXT("Couldn't save catalog"), W, "cantsavecatalog", false},
    EventInfo{20, TEXT("Couldn't delete catalog"), W, "cantdeletecatalog", false},
    EventInfo{21, TEXT("Couldn't make volume bootable"), W, "bootable", false},
    EventInfo{22, TEXT("Script must be run as root"), E, "mustberoot", false},
    EventInfo{24, TEXT("Base directory vanished"), E, "basevanished", false},
    EventInfo{25, TEXT("Conflict in file versions"), E, "conflictinfile", false},
    EventInfo{26, TEXT("Undefined base directory"), E, "sourcefolders", false},
    EventInfo{27, TEXT("Couldn't unmount volume"), W, "closefailed", false},
    EventInfo{28, TEXT("Couldn't remove archive after compressing"), W, nullptr, false},
    EventInfo{29, TEXT("Couldn't compress archive"), W, "couldntcompressarchive", false},
    EventInfo{30, TEXT("Couldn't create archive subfolder"), E, "invalidarchive", false},
    EventInfo{31, TEXT("Archival failed"), E, nullptr, true},
    EventInfo{32, TEXT("Deletion failed"), E, nullptr, true},
    EventInfo{33, TEXT("Copy failed"), E, nullptr, true},
    EventInfo{34, TEXT("Directory creation failed"), E, nullptr, true},
    EventInfo{35, TEXT("Couldn't copy attributes"), W, nullptr, true},
    EventInfo{36, TEXT("Base directory improperly configured"), E, "sourcefolders", false},
    EventInfo{37, TEXT("Couldn't find disk"), E, "volumenotfound", false},
    EventInfo{38, TEXT("Couldn't mount local disk"), E, "openfailed", false},
    EventInfo{39, TEXT("Volume not mounted"), E, "automounting", false},
    EventInfo{40, TEXT("Couldn't mount network volume"), E, "openfailed", false},
    EventInfo{41, TEXT("Couldn't find mounted network volume"), E, "openfailed", false},
    EventInfo{42, TEXT("Couldn't mount disk image"), E, "openfailed", false},
    EventInfo{43, TEXT("Couldn't read comments"), W, nullptr, false},
    EventInfo{44, TEXT("Couldn't open file for before/after action"), W, nullptr, true},
    EventInfo{45, TEXT("Out of memory"), E, "outofmemory", false},
    EventInfo{46, TEXT("Base directory contains another base directory"), E, nullptr, false},
    EventInfo{47, TEXT("Volume UUID wasn't unique"), E, "nonuniquevolumeuuid", false},
    EventInfo{100, TEXT("Couldn't open log"), E, "logopenfailed", false},
    EventInfo{101, TEXT("Log corrupt"), E, "logcorrupt", false},
    EventInfo{102, TEXT("Log corrupt"), E, nullptr, false},
    EventInfo{126, TEXT("Internal error"), E, nullptr, false},
    EventInfo{127, TEXT("False Error (Testing Purposes Only)"), E, nullptr, false},
};
#undef TEXT

// A new row must go in its place by code: 48 added after 127 would stop the build here. Gaps are
// fine, such as 5 to 9 and 23. Equal neighbours also count as sorted, so a duplicate code would
// compile, and the search would then find only the first of the two rows.
static_assert(std::is_sorted(kEvents.begin(), kEvents.end(),
                             [](const EventInfo& a, const EventInfo& b) {
                                 return a.code < b.code;
                             }));

} // namespace

// The pointer leads into the static table: it stays valid for the whole run and isn't the caller's
// to free.
const EventInfo* eventInfo(std::uint32_t code) {
    auto it = std::lower_bound(kEvents.begin(), kEvents.end(), code,
                               [](const EventInfo& e, std::uint32_t c) { return e.code < c; });
    // lower_bound gives the first row whose code isn't smaller, which need not be a match: 23
    // stops at the row of 24, and 200 runs to the end, which must be tested before the row is
    // read. The comparison is made in 32 bits, so 65536 finds nothing rather than wrapping to 0.
    return it != kEvents.end() && it->code == code ? &*it : nullptr;
}

QString descriptionForCode(std::uint32_t code) {
    if (const EventInfo* info = eventInfo(code)) return localizedString(info->text);
    // Code 23 reads "Internal error (23)", while the known event 126 has the same words without a
    // number.
    return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "Internal error (%d)"), int(code));
}

std::uint8_t severityForEventCode(std::uint32_t code) {
    // Only this lookup logs an unknown code; eventInfo and descriptionForCode pass over it
    // silently.
    if (const EventInfo* info = eventInfo(code)) return info->severity;
    // Counted as an error rather than failing: a run must never end over its own bookkeeping.
    logMessage(QStringLiteral("unknown severity for event code %1").arg(code));
    return severity::kError;
}

} // namespace vorn
