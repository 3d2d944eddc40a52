#pragma once

#include "core/model/Root.h"

namespace vorn::model {

// A whole volume, found by its UUID or, without one, at the mount point where it was last seen.
// Its contained root says which folder of the volume is synchronised.
class VolumeRoot : public Root {
public:
    QString volumeUUID() const { return value(u"volumeUUID").toString(); }
    QString volumeName() const { return value(u"volumeName").toString(); }
    bool autorunOnMount() const { return value(u"autorunOnMount").toBool(); }

    QString stringValue() const override;
    QString completePath() const override;
    bool runOnMountActive() const override;
    void setRunOnMountActive(bool active) override;
    QString runOnMountString() const override;

    bool open() override;
    bool closeCleanup() override;

    // Set by an open that mounted the volume, so that the matching close unmounts it again.
    bool shouldUnmountVolumeWhenDone() const { return shouldUnmountVolumeWhenDone_; }

protected:
    void setShouldUnmountVolumeWhenDone(bool mountedNow) {
        shouldUnmountVolumeWhenDone_ = mountedNow;
    }
    // Mounts the volume on the block device unless it is mounted, and takes its mount path.
    bool openWithDeviceID(const QString& deviceIdentifier);
    // Shows the status text made of the format and volumeName; nothing without a name.
    void showVolumeStatus(const char* format) const;
    // Whether anything (a dangling link too) is at the path.
    static bool somethingExistsAt(const QString& path);
    // Takes the name of the volume now mounted at localFSPath.
    void refreshVolumeName();
    // Whether the close must take the volume down: this open mounted it, or a marker file at
    // its top asks for it. *eject tells whether the marker asks for an eject.
    bool volumeShouldGoWhenDone(bool* eject) const;
    // Takes the volume at mountPath down: unmounts it, or ejects it.
    virtual Status takeVolumeDown(const QString& mountPath, bool eject);
    // Ends an open at the volume's mount point: with something there the contained roots
    // open; otherwise what this open mounted goes again and the path is reported.
    bool finishOpeningAt(const QString& mountPath);
    // Event 27 for a volume that would not go, naming the process that held it when known.
    bool reportUnmountFailure(const QString& mountPath, const Error& error) const;

private:
    // The contained root's contained root, when there is one: it speaks for a nested volume.
    Root* grandchildRoot() const;

    bool shouldUnmountVolumeWhenDone_ = false;
};

} // namespace vorn::model
