#pragma once

namespace vorn::engine {

// "<pathToStore> <script name/UUID> [-i]": opens the store, finds the script, becomes the right
// user, serves the run and answers the exit status.
int runMode(int argc, char** argv);

} // namespace vorn::engine
