#pragma once

#include "core/model/VolumeRoot.h"

#include <optional>

namespace vorn::model {

// A server volume named by a URL ("smb://server/share", "nfs://server/export"; "afp://" ones
// are kept for display). It is mounted with the root's user name and password when it is not
// mounted yet and "useAutomount" allows it.
class NetworkVolumeRoot : public VolumeRoot {
public:
    QString urlString() const { return value(u"urlString").toString(); }
    QString username() const { return value(u"username").toString(); }
    bool useAutomount() const { return value(u"useAutomount").toBool(); }
    std::optional<QString> password() const;
    void setPassword(const std::optional<QString>& password);

    bool open() override;

    // The status of a failed mount without a user name: the server refused a guest.
    static constexpr int kUserNotAuthenticated = -5023;
};

} // namespace vorn::model
