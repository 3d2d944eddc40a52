#pragma once

namespace vorn::app {

// What quitting asks of the run queue: whether a script is queued or running, and to drop what
// is queued. The run queue fills it; until one is set nothing is ever busy.
class RunQueueControl {
public:
    virtual ~RunQueueControl() = default;
    virtual bool busy() const = 0;
    virtual void clearQueue() = 0;
};

} // namespace vorn::app
