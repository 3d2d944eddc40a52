#pragma once

#include "core/model/VolumeRoot.h"

#include <optional>

namespace vorn::model {

// The volume of a disk image; the image file is the localFSPath of the containing root. The
// image is attached (and its volumes mounted) when it is not mounted yet and "useAutomount"
// allows it.
class DiskImageRoot : public VolumeRoot {
public:
    bool useAutomount() const { return value(u"useAutomount").toBool(); }
    // The unscrambled password of an encrypted image; none when none is stored.
    std::optional<QString> password() const;
    void setPassword(const std::optional<QString>& password);

    bool open() override;

protected:
    Status takeVolumeDown(const QString& mountPoint, bool eject) override;
};

} // namespace vorn::model
