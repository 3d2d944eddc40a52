#pragma once

#include <QString>

namespace vorn {
class UserDefaults;
}

namespace vorn::fs {

// The per-user switches that the attribute code obeys. Reading them costs a settings lookup
// each, so loops over many items read them once and pass them along.
struct AttributeSwitches {
    bool ignoreXattrs = false;           // capture and write no extended attributes
    bool dontWriteACLs = false;          // write no access control list
    bool dontSetOwners = false;          // neither change nor compare owner and group
    bool excludeFinderInfoXattr = false; // neither read nor write the Finder information
    // No user's switch: set for a root whose file system can't hold modes (FileSystemCapabilities),
    // where a mode is neither changed nor compared.
    bool dontSetModes = false;

    static inline const QString kIgnoreXattrsKey = QStringLiteral("IgnoreXattrs");
    static inline const QString kDontWriteACLsKey = QStringLiteral("DontWriteACLs");
    static inline const QString kDontSetOwnersKey = QStringLiteral("DontSetOwners");
    static inline const QString kExcludeFinderInfoXattrKey =
        QStringLiteral("ExcludeFinderInfoXattr");

    static AttributeSwitches fromDefaults(const UserDefaults& defaults);
    // The switches of the running program (UserDefaults::standard()).
    static AttributeSwitches current();

    bool operator==(const AttributeSwitches&) const = default;
};

// Registers the four switches as defaults ("YES"/"NO"); a value the user set explicitly still
// wins. The engine registers them from its script's settings, the application all "NO".
void registerAttributeDefaults(UserDefaults& defaults, const AttributeSwitches& registered = {});

} // namespace vorn::fs
