#include "app/migration/UpdateScripts_v3_v4.h"

#include "app/migration/ScheduleDates.h"
#include "core/auth/Obfuscation.h"
#include "core/store/ManagedObject.h"

namespace vorn::app {

namespace {
// The values of the conflict choices: 100 asks, 101 takes the newer or changed side.
constexpr uint kAsk = 100;
constexpr uint kTakeChange = 101;
} // namespace

UpdateScripts::Converted UpdateScripts_v3_v4::convertSettings(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Converted made = UpdateScripts::convertSettings(old);
    if (!made.ok()) return made;
    Object* settings = *made;
    settings->setValue(u"sgDestNewer", old->value(u"replaceNewer").toBool() ? kTakeChange : kAsk);
    const uint conflicts = old->value(u"conflictResolution").toBool() ? kTakeChange : kAsk;
    for (const char16_t* key : {u"sgMultMods", u"sgNewDifferentMods", u"sgModAndDeleted"})
        settings->setValue(key, conflicts);
    // Stored scrambled, as every program reads it: the plain text's bytes would be taken for
    // scrambled ones and every encrypted copy made under a garbled password.
    const QVariant password = old->value(u"encryptionPW");
    if (!password.isNull())
        settings->setValue(u"encryptionPWData", auth::obfuscateString(password.toString()));
    return settings;
}

UpdateScripts::Converted UpdateScripts_v3_v4::convertRoot(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Converted made = UpdateScripts::convertRoot(old);
    if (!made.ok()) return made;
    Object* root = *made;
    if (old->entity().hasAttribute(u"password")) {
        const QVariant password = old->value(u"password");
        if (!password.isNull()) root->setValue(u"passwordData", password.toByteArray());
    }
    if (old->value(u"encrypted").toBool()) markEncrypted(root);
    return root;
}

UpdateScripts::Converted UpdateScripts_v3_v4::convertScheduleRule(Object* old) {
    Converted rule = UpdateScripts::convertScheduleRule(old);
    if (rule.ok() && *rule) putDateScheduleOnWholeMinute(**rule);
    return rule;
}

} // namespace vorn::app
