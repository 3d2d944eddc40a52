#pragma once

#include <QString>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::model {
class Root;
}

namespace vorn::app {

// A chosen or dropped folder becomes a chain of new roots, top first, joined by
// "containedByRoot":
//  - on a local volume: a VolumeRoot found again by the volume's UUID, and a PathRoot relative
//    to the volume below it (none for the volume's own top folder);
//  - on a server volume (cifs, nfs, sshfs, a share the session mounted): a NetworkVolumeRoot
//    found again by its URL, and the PathRoot below it;
//  - inside a mounted disk image: the chain of the image file, the DiskImageRoot, the PathRoot;
//  - anything that can't be tied to a volume it will be found on again: one PathRoot holding
//    the absolute path.
// Each root gets the icon of its place. The roots are inserted into the context and nothing is
// saved: the caller attaches the top root to a script or deletes it. Never fails; the path must
// be absolute (anything else is a programming error).
//
// recordVolumeUUID: local volumes are tied by UUID (without it a local folder is a plain
// PathRoot). allLocal: disk images and server volumes are not recognised. The child, when
// given, is hung below the innermost root of the chain.
model::Root* parseNewPathWithChild(const QString& path, bool recordVolumeUUID, bool encrypted,
                                   store::ObjectContext& context, model::Root* child,
                                   bool allLocal);
model::Root* parseNewPath(const QString& path, bool recordVolumeUUID, bool encrypted,
                          store::ObjectContext& context);
model::Root* parseNewPathAllLocal(const QString& path, bool recordVolumeUUID, bool encrypted,
                                  store::ObjectContext& context);

} // namespace vorn::app
