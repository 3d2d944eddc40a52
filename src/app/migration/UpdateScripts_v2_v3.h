#pragma once

#include "app/migration/UpdateScripts.h"

#include <QUrl>

namespace vorn::app {

// Roots change from URL texts to typed roots: a file URL becomes a volume root with a path
// root inside it, any other URL a network-volume root (with a path root when it names a
// share), and a list root keeps its roots as contained roots. Run records are not carried
// over, a zero slop becomes 5 seconds, and date schedules move to whole minutes.
class UpdateScripts_v2_v3 : public UpdateScripts {
public:
    QString oldVersion() const override { return QStringLiteral("Scripts_v2"); }
    QString newVersion() const override { return QStringLiteral("Scripts_v3"); }

protected:
    using UpdateScripts::convertRoot;
    using UpdateScripts::convertScript;
    Status convertStoreInformation() override;
    Converted convertScript(Object* script) override;
    Converted convertRoot(Object* root) override;
    Converted convertScheduleRule(Object* rule) override;

private:
    Converted convertItemizedRoot(Object* root);
    Converted convertLocalRoot(Object* root, const QUrl& url);
    Converted convertNetworkRoot(Object* root, const QUrl& url);
};

} // namespace vorn::app
