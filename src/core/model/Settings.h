#pragma once

#include "core/store/ManagedObject.h"

#include <QDateTime>

#include <optional>

namespace vorn::model {

// All options of one script.
class Settings : public store::ManagedObject {
public:
    bool schedulingEnabled() const { return value(u"schedulingEnabled").toBool(); }
    QDateTime lastScheduleModification() const {
        return value(u"lastScheduleModification").toDateTime();
    }
    bool synchronizeDeletions() const { return value(u"synchronizeDeletions").toBool(); }
    int extraFilesHandling() const { return value(u"extraFilesHandling").toInt(); }
    int sgDestNewer() const { return value(u"sgDestNewer").toInt(); }
    int sgModAndDeleted() const { return value(u"sgModAndDeleted").toInt(); }
    int sgMultMods() const { return value(u"sgMultMods").toInt(); }
    int sgNewDifferentMods() const { return value(u"sgNewDifferentMods").toInt(); }
    // How archive subfolders are named: 0 per run, 1 per day, 2 per week, 3 per month, 4 none.
    int archiveMode() const { return value(u"archiveMode").toInt(); }
    int deleteOldArchiveFoldersDays() const {
        return value(u"deleteOldArchiveFoldersDays").toInt();
    }
    QVariant runAsUser() const { return value(u"runAsUser"); }

    // Rules and archive rules in "order".
    QList<store::ManagedObject*> rulesArray() const;
    QList<store::ManagedObject*> archiveRulesArray() const;

    // The encryption password of encrypted roots as UTF-8 bytes, unscrambled; none when no
    // password is stored.
    std::optional<QByteArray> encryptionPWCString() const;

    // The tolerance in seconds when modification dates are compared: the preferences'
    // "slopSeconds", or 5 when there are no preferences or no value. Read once per object.
    quint64 secondsSlop() const;

    // A run as another ordinary user than the caller is turned into a run as the caller;
    // root (0) is kept.
    void correctRunAsUser();

private:
    mutable std::optional<quint64> secondsSlop_;
};

} // namespace vorn::model
