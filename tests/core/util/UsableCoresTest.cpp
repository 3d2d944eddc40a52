/*
 * Compares usableCores() with the affinity mask the kernel reports, first for the test's own
 * thread and then for threads confined to one and to two processors.
 */
#include "core/util/UsableCores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

using namespace vorn;

// A thread confined to some of the processors counts only those, as threads it starts are.
TEST(UsableCores, CountsTheProcessorsTheThreadMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(usableCores(), unsigned(allowed.size()));

    for (std::size_t confined : {std::size_t(1), std::size_t(2)}) {
        // On a machine with one allowed processor the round for two is left out.
        if (confined > allowed.size()) continue;
        // Process id 0 means the calling thread, so narrowing the mask on a new thread leaves the
        // test's own thread as it was.
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < confined; ++i)
                CPU_SET(allowed[i], &some);
            ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
            EXPECT_EQ(usableCores(), unsigned(confined));
            unsigned inner = 0;
            std::thread([&inner] { inner = usableCores(); }).join();
            EXPECT_EQ(inner, unsigned(confined));
        }).join();
    }
}
