#pragma once

namespace vorn::engine {

// The engine program: "<pathToStore> <script name/UUID> [-i]" or a maintenance option.
int engineMain(int argc, char** argv);

} // namespace vorn::engine
