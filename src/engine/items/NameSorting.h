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
// Whether texts are in the collator's order already (each no greater than the next), which
// sortNamesByCollator would then leave as they are.
bool inCollatorOrder(const std::vector<QString>& texts, const QCollator& collator);
// Whether names are likely in the collator's order once sorted by their bytes: true where they
// hold only lower-case letters, digits, dots and dashes, which collators mostly order as their
// bytes. A guess, for work that may start before the order is known; inCollatorOrder tells.
bool likelyInCollatorOrder(const std::vector<std::string>& names);
// The same with each name's text already made (texts[i] is names[i] as text); the texts are
// sorted along.
void sortNamesByCollator(std::vector<std::string>& names, std::vector<QString>& texts,
                         const QCollator& collator);

} // namespace vorn::engine
