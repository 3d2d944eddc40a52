#pragma once

#include "app/roots/PlaceLooks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vorn::test {

// A look at a place that waits, as one on a volume that stopped answering does, until the
// test lets it go (at the latest when the holder goes), then answers as told. The looks share
// its state, so a look that wakes after the holder went is still sound.
class HeldPlaceLook {
public:
    ~HeldPlaceLook() { letGo(); }
    app::PlaceLooks::Look look(app::PlaceKind answer) {
        return [state = state_, answer](const QString&) {
            ++state->started;
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->free; });
            return answer;
        };
    }
    void letGo() {
        {
            const std::lock_guard lock(state_->mutex);
            state_->free = true;
        }
        state_->wake.notify_all();
    }
    int started() const { return state_->started; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool free = false;
        std::atomic<int> started = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vorn::test
