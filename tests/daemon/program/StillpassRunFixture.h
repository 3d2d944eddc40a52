#pragma once

#include "DaemonProgramFixture.h"

#include "support/VolumeFixtures.h"

#include <memory>

namespace vorn::test {

// The real vornd and the real engine backing up the folder "src" of an ext4 volume mounted from
// a loop device into its folder "dst", with Stillpass on: the first run scans in full, and every
// later one is handed the changes the daemon recorded since the run before it began.
class StillpassRunFixture : public DaemonProgramFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Backs up `source` into `destination` from now on, with a script store of their own.
    void useRoots(const QString& source, const QString& destination);
    // Runs the engine on the backup script until it ends; its result.
    ToolResult runBackup();
    // A run whose Stillpass data the daemon handed over as valid (the run lists only the
    // folders with recorded changes); fails the test otherwise.
    void runTrustedBackup();
    // The number of run starts for which the daemon handed over valid Stillpass data so far.
    int trustedHandovers();

    // Paths on the volume.
    QString source(const QString& relative = {}) const;
    QString destination(const QString& relative = {}) const;

    // The uuid the script store gives the root at that path.
    QString rootUUIDOf(const QString& path) const;

    static QByteArray contentsOf(const QString& path);
    // Runs a shell command in a child process and waits for it.
    static void shell(const QString& command);

    TempDir work;
    QString mountPoint;
    QString storePath;

private:
    std::unique_ptr<ImageGuard> imageGuard_;
    std::unique_ptr<MountPointGuard> mountGuard_;
};

} // namespace vorn::test
