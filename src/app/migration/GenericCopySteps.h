#pragma once

#include "app/migration/UpdateScripts.h"

namespace vorn::app {

// The steps whose model change only adds keys: every object is copied as it is, and the new
// keys start at the new model's defaults.

class UpdateScripts_v1_v2 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v1"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v2"); }
};

class UpdateScripts_v4_v5 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v4"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v5"); }
};

class UpdateScripts_v5_v6 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v5"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v6"); }
};

} // namespace vorn::app
