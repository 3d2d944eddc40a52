/*
 * Sorts error domain strings into one-byte classes; the wider mapping tests for Mach itself and
 * leaves the rest to the narrower one.
 */
#include "core/codes/ErrorDomains.h"

#include "core/util/Error.h"

namespace vorn {

std::uint8_t errorDomainCodeForDomainString(const QString& domain) {
    if (domain == errorDomain::mach) return errorDomainCode::kMach;
    return domainFromString(domain);
}

std::uint8_t domainFromString(const QString& domain) {
    // Tests for null, not empty: an empty, non-null domain isn't "no error".
    if (domain.isNull()) return errorDomainCode::kNone;
    if (domain == errorDomain::vorn) return errorDomainCode::kOwn;
    if (domain == errorDomain::osStatus) return errorDomainCode::kOSStatus;
    if (domain == errorDomain::posix) return errorDomainCode::kPosix;
    return errorDomainCode::kOther;
}

} // namespace vorn
