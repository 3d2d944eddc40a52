#pragma once

#include "widgets/LocationChecks.h"

namespace vorn::app {

// The system's answers for a location well: the auth file says who may run scripts as root,
// the mount table which volume holds a path and what server it came from.
class SystemLocationChecks : public widgets::LocationChecks {
public:
    bool mayRunAsRoot() const override;
    std::optional<NetworkVolume> networkVolumeFor(const QString& localPath) const override;
    QUrl serverLocationURL(const QString& scheme, const QString& user, const QString& password,
                           const QString& host, const QString& path) const override;
};

} // namespace vorn::app
