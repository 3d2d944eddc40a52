#pragma once

#include <QString>

namespace vorn {

// A new UUID text: 36 characters, upper case.
QString newUniqueID();

// True only for the canonical 8-4-4-4-12 hexadecimal form. File names made from stored or
// remote identifiers must pass this, so such a value can never name a path outside its folder.
bool isCanonicalUuid(const QString& text);

} // namespace vorn
