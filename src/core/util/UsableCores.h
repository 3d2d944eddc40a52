#pragma once

namespace vorn {

// How many processors the calling thread may run on: those of its affinity mask (as taskset or a
// container's cpuset leave it), which std::thread::hardware_concurrency ignores. Work shared out
// among more threads than that only has them take turns. At least one.
unsigned usableCores();

} // namespace vorn
