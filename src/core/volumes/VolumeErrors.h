#pragma once

namespace vorn::volumes {

// Codes of the system's own error domain for volume work. Each failing site still carries its
// own "errorLoc"; the code says what kind of failure it was.
enum VolumeErrorCode : int {
    kVolumeToolFailed = 7101,    // an outside tool ran and reported failure
    kNotAMountPoint = 7102,      // the path is not the top folder of a mounted volume
    kNoSuchDevice = 7103,        // no block device by that identifier
    kNothingMounted = 7104,      // an image was attached but none of its volumes mounted
    kUnsupportedURL = 7105,      // a server URL this system cannot mount
    kInvalidArgument = 7106,     // a name or URL that would be unsafe to hand to a tool
    kNotADiskImage = 7107,       // the volume is not backed by an attached image
    kNoMountPointFolder = 7108,  // no folder could be made to mount on
    kNeedsRoot = 7109,           // the work needs root and we are not
    kMountedMoreThanOnce = 7110, // one image or device is mounted at several places
};

} // namespace vorn::volumes
