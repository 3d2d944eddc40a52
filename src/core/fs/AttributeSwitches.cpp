/*
 * Loads the attribute switches from the user defaults and registers fallback values under the same
 * four keys. Registration has to come before a read that should see those fallbacks, since a
 * loaded struct is a snapshot that later changes don't reach.
 */
#include "core/fs/AttributeSwitches.h"

#include "core/util/UserDefaults.h"

namespace vorn::fs {

AttributeSwitches AttributeSwitches::fromDefaults(const UserDefaults& defaults) {
    // dontSetModes has no key and stays false here; FileSystemCapabilities::narrowed turns it on.
    AttributeSwitches s;
    s.ignoreXattrs = defaults.boolValue(kIgnoreXattrsKey);
    s.dontWriteACLs = defaults.boolValue(kDontWriteACLsKey);
    s.dontSetOwners = defaults.boolValue(kDontSetOwnersKey);
    s.excludeFinderInfoXattr = defaults.boolValue(kExcludeFinderInfoXattrKey);
    return s;
}

AttributeSwitches AttributeSwitches::current() {
    return fromDefaults(UserDefaults::standard());
}

void registerAttributeDefaults(UserDefaults& defaults, const AttributeSwitches& registered) {
    const auto yesNo = [](bool on) { return on ? QStringLiteral("YES") : QStringLiteral("NO"); };
    defaults.registerDefaults({
        {AttributeSwitches::kIgnoreXattrsKey, yesNo(registered.ignoreXattrs)},
        {AttributeSwitches::kDontWriteACLsKey, yesNo(registered.dontWriteACLs)},
        {AttributeSwitches::kDontSetOwnersKey, yesNo(registered.dontSetOwners)},
        {AttributeSwitches::kExcludeFinderInfoXattrKey, yesNo(registered.excludeFinderInfoXattr)},
    });
}

} // namespace vorn::fs
