#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn::app {

// Answers about the disk, worked out off the window's thread: a volume that stopped answering
// holds the thread that looks at it, and must never hold the window. A key nobody looked at yet
// has no answer, and is looked at then; an answer stands for freshMs, after which the next ask
// looks again while the old answer still stands. One look at a time per key; a look that never
// ends leaves its key as it was. Main thread; the answers come on the owner's thread.
template <typename Key, typename Answer> class FreshLooks {
public:
    using Look = std::function<Answer(const Key&)>;
    // Told of a key whose answer came and differs from the one before.
    using Seen = std::function<void(const Key&)>;

    FreshLooks(Look look, QObject* owner, Seen seen, qint64 freshMs)
        : look_(std::move(look)), owner_(owner), seen_(std::move(seen)), freshMs_(freshMs),
          reach_(std::make_shared<Reach>()) {
        reach_->looks = this;
    }
    ~FreshLooks() {
        const std::lock_guard lock(reach_->mutex);
        reach_->looks = nullptr;
    }
    FreshLooks(const FreshLooks&) = delete;
    FreshLooks& operator=(const FreshLooks&) = delete;

    // The last answer for the key, or nothing before the first.
    std::optional<Answer> answer(const Key& key) {
        Entry& entry = entries_[key];
        if (!entry.looking && (!entry.answer || entry.age.elapsed() >= freshMs_))
            startLook(key, entry);
        return entry.answer;
    }
    // Looks with this from now on, everything known forgotten; looks under way still end, but
    // their answers are dropped.
    void setLook(Look look) {
        look_ = std::move(look);
        entries_.clear();
        ++generation_;
    }

private:
    struct Entry {
        std::optional<Answer> answer;
        QElapsedTimer age;
        bool looking = false;
    };
    // How a look's thread finds its way back: the answer is posted while the looks live, and
    // a look that outlives them drops its answer.
    struct Reach {
        std::mutex mutex;
        FreshLooks* looks = nullptr;
    };

    void startLook(const Key& key, Entry& entry) {
        entry.looking = true;
        // A thread of its own: a pool's thread that hangs on a dead volume would be lost to
        // the pool, and a pool waits for its threads when it goes.
        std::thread([look = look_, key, generation = generation_, owner = owner_,
                     reach = std::weak_ptr<Reach>(reach_)] {
            Answer answer = look(key);
            const std::shared_ptr<Reach> back = reach.lock();
            if (!back) return;
            const std::lock_guard lock(back->mutex);
            // Posted to the owner, whose going drops it: the looks go with their owner.
            if (FreshLooks* looks = back->looks)
                QMetaObject::invokeMethod(
                    owner,
                    [looks, key, generation, answer = std::move(answer)] {
                        looks->take(key, generation, answer);
                    },
                    Qt::QueuedConnection);
        }).detach();
    }

    void take(const Key& key, quint64 generation, const Answer& answer) {
        if (generation != generation_) return;
        Entry& entry = entries_[key];
        entry.looking = false;
        entry.age.start();
        const bool changed = entry.answer != answer;
        entry.answer = answer;
        if (changed) seen_(key);
    }

    Look look_;
    QObject* owner_;
    Seen seen_;
    qint64 freshMs_;
    QHash<Key, Entry> entries_;
    quint64 generation_ = 0;
    std::shared_ptr<Reach> reach_;
};

} // namespace vorn::app
