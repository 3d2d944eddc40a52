#pragma once

#include <optional>

namespace vorn::app {

// What the command line asks before any window or store is made. "--help" and "--version" are
// printed and answered with 0; with no display to show the window on, a plain word of that goes
// to the standard error and the answer is 1. nullopt: start the application.
std::optional<int> answerCommandLine(int argc, char** argv);

// Until it is undone, a toolkit that can't open its window on the display that was named ends
// the program with a plain word of that and status 1, not an abort with the toolkit's own text.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

} // namespace vorn::app
