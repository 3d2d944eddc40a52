#pragma once

#include <QVariantMap>

namespace vorn::engine {

// A details dictionary in the shape the details file holds. A property list has no null, so a
// null inside a list (the date of a missing copy in "ModDates") becomes the empty string,
// keeping the positions of the others. A key whose own value is null is the caller's mistake
// and stays as it is: the dictionary then has no property-list form.
QVariantMap detailsForArchive(const QVariantMap& details);

} // namespace vorn::engine
