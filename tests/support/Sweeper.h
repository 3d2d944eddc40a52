#pragma once

#include <QByteArray>
#include <QString>

namespace vorn::test {

// Undoes what a test process leaves behind however it ends (a crash, a timeout's SIGKILL, an
// _exit, a failed assertion that skipped its fixture's clean-up). As root, the test process
// gets a mount namespace of its own, so that the loop images, tmpfs and FUSE views it or its
// children mount are seen by no other process; and a sweeper, a process outside its process
// tree, waits for it to end. Then the sweeper kills whatever still runs in that namespace
// (engines, daemons, FUSE servers, buses), unmounts what was mounted there since, closes the
// mapped devices on the loop images that lie in the folders it was told of and detaches those
// loop devices. The folders stay, a failed test's files being worth a look, but for those it is
// told to remove.
class Sweeper {
public:
    // Enters the namespace and starts the sweeper, once; before the process starts a thread.
    // False (and nothing done) unless root.
    static bool start();
    // Tells the sweeper about a folder of this test's: loop images in it are the test's own.
    static void note(const QString& folder);
    // A folder the sweeper removes too, once the rest is undone: one whose files are of no use
    // after the process (a benchmark's generated trees).
    static void removeWhenEnded(const QString& folder);

private:
    static void send(const QByteArray& note);
};

} // namespace vorn::test
