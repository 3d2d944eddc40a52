#pragma once

#include "app/migration/UpdateScripts.h"

namespace vorn::app {

// A root's icon data moves into an icon object of its own ("RootIconData").
class UpdateScripts_v6_v7 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v6"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v7"); }

protected:
    using UpdateScripts::convertRoot;
    Converted convertRoot(Object* root) override;
};

} // namespace vorn::app
