#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn::widgets {

// What a location well asks of the system about a location the user gives it: the widgets know
// neither who may run scripts as root nor which volumes are mounted from a server.
class LocationChecks {
public:
    struct NetworkVolume {
        QUrl serverURL;    // what it was mounted from, "smb://server/share"
        QString mountPath; // where its top folder is
    };

    virtual ~LocationChecks() = default;
    // Whether the user's scripts, or everyone's, may run as root.
    virtual bool mayRunAsRoot() const = 0;
    // The network volume that holds the local path; none for a local volume.
    virtual std::optional<NetworkVolume> networkVolumeFor(const QString& localPath) const = 0;
    // The URL of a path on a server that carries the user name and password to mount it with.
    virtual QUrl serverLocationURL(const QString& scheme, const QString& user,
                                   const QString& password, const QString& host,
                                   const QString& path) const = 0;
};

} // namespace vorn::widgets
