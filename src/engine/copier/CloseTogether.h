#pragma once

#include "core/util/UniqueFd.h"

namespace vorn::copier {

// Closes both descriptors: with one system call when their numbers are neighbours, as a file
// and the copy opened right after it mostly are, else one by one. Close errors are not told,
// as UniqueFd tells none; what must be on the disk is flushed apart.
void closeTogether(UniqueFd& first, UniqueFd& second);

} // namespace vorn::copier
