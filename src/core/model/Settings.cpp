/*
 * Reads the options that need more than a plain value lookup, and corrects the stored user of a
 * run. The sorted rule lists and the password are worked out on every call, while the date
 * tolerance stays in the object after its first use.
 */
#include "core/model/Settings.h"

#include "core/auth/Obfuscation.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/Log.h"

#include <unistd.h>

namespace vorn::model {

namespace {
constexpr quint64 kDefaultSlopSeconds = 5;
}

QList<store::ManagedObject*> Settings::rulesArray() const {
    return store::ordered::sortedMembers(this, u"rules");
}

QList<store::ManagedObject*> Settings::archiveRulesArray() const {
    return store::ordered::sortedMembers(this, u"archiveRules");
}

std::optional<QByteArray> Settings::encryptionPWCString() const {
    const QVariant stored = value(u"encryptionPWData");
    if (!stored.isValid() || stored.isNull()) return std::nullopt;
    const std::optional<QString> password = auth::deobfuscateString(stored.toByteArray());
    // A stored password that can't be unscrambled counts as none, so a caller can't tell it from a
    // missing one.
    if (!password) return std::nullopt;
    return password->toUtf8();
}

quint64 Settings::secondsSlop() const {
    if (secondsSlop_) return *secondsSlop_;
    quint64 slop = kDefaultSlopSeconds;
    if (store::ObjectContext* ctx = context()) {
        auto preferences = ctx->fetch(QStringLiteral("UserPreferences"));
        if (preferences.ok() && !preferences->isEmpty()) {
            const QVariant stored = preferences->first()->value(u"slopSeconds");
            if (stored.isValid() && !stored.isNull()) slop = stored.toULongLong();
        }
    }
    // The default is kept too when there is no context or the fetch fails; this object doesn't ask
    // again.
    secondsSlop_ = slop;
    return slop;
}

void Settings::correctRunAsUser() {
    const QVariant stored = runAsUser();
    const qint64 user = stored.toLongLong();
    // A missing value reads as 0 and so stays as it is, like root. For a caller with uid 501, a
    // stored 502 becomes 501.
    if (user == 0 || user == static_cast<qint64>(geteuid())) return;
    logMessage(QStringLiteral("runAsUser was set to a different, non-root user: %1").arg(user));
    setValue(u"runAsUser", static_cast<qint64>(geteuid()));
}

} // namespace vorn::model
