#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// Tests that mount, attach loop devices, change owners or install need root; CI runs as root.
#define VORN_SKIP_UNLESS_ROOT()                                                                    \
    do {                                                                                           \
        if (::geteuid() != 0) GTEST_SKIP() << "needs root (CI runs as root)";                      \
    } while (0)
