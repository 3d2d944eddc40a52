#pragma once

#include "app/migration/UpdateScripts.h"

namespace vorn::app {

// Settings trade their two conflict switches for the four conflict choices and keep the
// encryption password scrambled ("encryptionPWData"); roots keep their scrambled password as
// "passwordData". Date schedules move to whole minutes.
class UpdateScripts_v3_v4 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v3"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v4"); }

protected:
    using UpdateScripts::convertRoot;
    Converted convertSettings(Object* settings) override;
    Converted convertRoot(Object* root) override;
    Converted convertScheduleRule(Object* rule) override;
};

} // namespace vorn::app
