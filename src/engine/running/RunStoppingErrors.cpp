/*
 * Picks the event by error domain first and code second, because the same number can mean
 * different failures in different domains; a code that matches in neither domain gives nullopt, so
 * the error doesn't end the run.
 */
#include "engine/running/RunStoppingErrors.h"

#include "core/codes/EventCodes.h"
#include "core/util/Error.h"

#include <cerrno>

namespace vorn::engine {

namespace {
constexpr int kDiskFullStatus = -34;
constexpr int kMemFullStatus = -108;
} // namespace

std::optional<int> runStoppingEventFor(const Error& error) {
    if (error.domain() == errorDomain::posix) {
        if (error.code() == ENOSPC || error.code() == EDQUOT) return event::kDiskFull;
        if (error.code() == ENOMEM) return event::kOutOfMemory;
    } else if (error.domain() == errorDomain::osStatus) {
        if (error.code() == kDiskFullStatus) return event::kDiskFull;
        if (error.code() == kMemFullStatus) return event::kOutOfMemory;
    }
    return std::nullopt;
}

} // namespace vorn::engine
