#include "app/PlaceLooks.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

namespace vorn::app {

// How a look's thread finds its way back: the answer is posted while the owner lives, and a
// look that outlives it drops its answer.
struct PlaceLooks::Reach {
    std::mutex mutex;
    PlaceLooks* owner = nullptr;
};

PlaceLooks& PlaceLooks::shared() {
    static PlaceLooks* looks = new PlaceLooks; // left to the end: a hung look may still hold it
    return *looks;
}

PlaceLooks::PlaceLooks(Look look, QObject* parent)
    : QObject(parent), look_(std::move(look)), reach_(std::make_shared<Reach>()) {
    reach_->owner = this;
}

PlaceLooks::~PlaceLooks() {
    const std::lock_guard lock(reach_->mutex);
    reach_->owner = nullptr;
}

std::optional<PlaceKind> PlaceLooks::place(const QString& path) {
    Entry& entry = entries_[path];
    if (!entry.looking && (!entry.place || entry.age.elapsed() >= kFreshMs)) startLook(path, entry);
    return entry.place;
}

void PlaceLooks::setLook(Look look) {
    look_ = std::move(look);
    entries_.clear();
    ++generation_;
}

void PlaceLooks::startLook(const QString& path, Entry& entry) {
    entry.looking = true;
    // A thread of its own: a pool's thread that hangs on a dead volume would be lost to the
    // pool, and a pool waits for its threads when it goes.
    std::thread([look = look_, path, generation = generation_,
                 reach = std::weak_ptr<Reach>(reach_)] {
        const PlaceKind place = look(path);
        const std::shared_ptr<Reach> back = reach.lock();
        if (!back) return;
        const std::lock_guard lock(back->mutex);
        if (PlaceLooks* owner = back->owner)
            QMetaObject::invokeMethod(
                owner, [owner, path, generation, place] { owner->take(path, generation, place); },
                Qt::QueuedConnection);
    }).detach();
}

void PlaceLooks::take(const QString& path, quint64 generation, const PlaceKind& place) {
    if (generation != generation_) return;
    Entry& entry = entries_[path];
    entry.looking = false;
    entry.age.start();
    const bool changed = entry.place != place;
    entry.place = place;
    if (changed) emit placeSeen(path);
}

} // namespace vorn::app
