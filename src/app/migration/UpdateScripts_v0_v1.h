#pragma once

#include "app/migration/UpdateScripts.h"

namespace vorn::app {

// The preferences, called "StoreInformation" in v0, become "UserPreferences".
class UpdateScripts_v0_v1 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v0"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v1"); }

protected:
    Status convertStoreInformation() override;
};

} // namespace vorn::app
