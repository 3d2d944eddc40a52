#pragma once

#include <QCollator>
#include <QString>

#include <string>
#include <vector>

namespace vorn::engine {

// Sorts file names by their bytes and keeps each name once.
void sortUniqueNamesByBytes(std::vector<std::string>& names);

// Sorts file names (their bytes) as the user's language sorts them, by the collator given
// (case-insensitive for listings). Names the collator holds equal keep their byte order, so
// a walk is the same every time.
void sortNamesByCollator(std::vector<std::string>& names, const QCollator& collator);
// The same with each name's text already made (texts[i] is names[i] as text); the texts are
// sorted along.
void sortNamesByCollator(std::vector<std::string>& names, std::vector<QString>& texts,
                         const QCollator& collator);

} // namespace vorn::engine
