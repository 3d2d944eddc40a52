#pragma once

namespace vorn::model {
class AbstractRunLog;
}

namespace vorn::logs {

// Whether the run is under way: its record says in progress (result 3) and the engine that runs
// it is still alive. A batch run is also under way while any of its member runs is.
bool runIsUnderWay(const model::AbstractRunLog& run);

// Marks a run whose record says in progress but whose engine is gone as crashed (result 4), and
// logs it; any other run is left alone. Whether it marked the run.
bool validateRun(model::AbstractRunLog& run);

} // namespace vorn::logs
