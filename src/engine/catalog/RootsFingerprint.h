#pragma once

#include <QString>

namespace vorn::model {
class RunScript;
}

namespace vorn::engine {

// A fingerprint of what the script's roots are, from their stored definitions only: the roots
// in order with their contained roots, each with its kind, uuid, path, volume UUID, server URL
// and encryption, and which root is the master root. Where a root happens to be mounted now
// doesn't enter it. A catalog made for other roots would read their missing files as deletions.
QString rootsFingerprint(const model::RunScript& script);

// The identity of the volume holding a folder: its file system's UUID where it has one, else
// its device number with the path where it is mounted. Empty when the folder can't be reached.
QString volumeIdentity(const QString& folder);

} // namespace vorn::engine
