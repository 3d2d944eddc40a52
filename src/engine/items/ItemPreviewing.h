#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorn::engine {

class Item;

// Bits of the preview filter the application sends. 0x04 is the application's own and is
// ignored here.
namespace previewFilter {
inline constexpr quint16 kShowCopyableKinds = 0x01; // needed for actions 0, 1, 2, 3 and 6
inline constexpr quint16 kShowConflictKind = 0x02;  // needed for action 4
inline constexpr quint16 kShowNothing = 0x08;       // actions 0 and 6
inline constexpr quint16 kShowExcluded = 0x10;
inline constexpr quint16 kShowDelete = 0x20;
inline constexpr quint16 kShowCopy = 0x40;
inline constexpr quint16 kShowConflict = 0x80;
} // namespace previewFilter

// Whether an item's own action is shown under the flags. An error (action 5) never is.
bool actionMatchesFilter(qint32 action, quint16 flags);

// Filters the tree below and including `top`: every item with children gets the list of those
// that stay visible; an item stays visible when its action is shown and its name contains the
// search text (ignoring case), or when any child stays visible. Hidden items other than errors
// are added to numHidden. An empty text means no search. Answers whether `top` stays visible.
bool filterWithString(Item& top, const std::optional<QString>& searchText, quint16 flags,
                      quint32& numHidden);

} // namespace vorn::engine
