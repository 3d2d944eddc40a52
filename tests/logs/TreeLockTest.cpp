#include "logs/reader/TreeLock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorn;

// The window takes one look at a tree for a whole row, and the row's parts look again: a look
// within a look must take nothing more, or the window waits on itself for good.
TEST(TreeLock, ALookWithinALookOnOneThreadTakesNothingMoreAndEachEndLetsItsOwnTreeGo) {
    logs::TreeLock first, second;
    const auto takenElsewhere = [](logs::TreeLock& lock) {
        std::thread reader([&] {
            lock.hold();
            lock.release();
        });
        reader.join();
    };
    {
        const logs::TreeLock::Reading row(first);
        {
            const logs::TreeLock::Reading part(first);
            const logs::TreeLock::Reading other(second);
            const logs::TreeLock::Reading partOfBoth(first);
        }
        // The other tree's look has ended: a reader gets its tree.
        takenElsewhere(second);
        const logs::TreeLock::Reading again(first);
    }
    takenElsewhere(first);
    takenElsewhere(second);

    // Once the reader is done, a look takes nothing at all.
    first.finish();
    const logs::TreeLock::Reading done(first);
    const logs::TreeLock::Reading doneWithin(first);
}
