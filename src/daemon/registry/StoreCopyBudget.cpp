/*
 * Keeps the bytes counted for each user's store copies within one limit. A reservation counts the
 * whole request under a new id, settling lowers it to what the copy took, and destroying the share
 * takes it out. Entries are keyed by owner and store, so a later reservation for the same store
 * overwrites the entry, and the older share, whose id no longer matches, changes nothing more.
 * Budget and shares hold the same State, so a share may outlive the budget.
 */
#include "daemon/registry/StoreCopyBudget.h"

#include "core/util/Log.h"

#include <QHash>

#include <cerrno>
#include <mutex>

namespace vorn::daemon {

namespace {
// Reservations number from 1, so the id 0 of a default Counted matches no share.
struct Counted {
    std::uint64_t id = 0;
    std::uint64_t bytes = 0;
};
} // namespace

struct StoreCopyBudget::State {
    explicit State(std::uint64_t limit) : perOwner(limit) {}
    const std::uint64_t perOwner;
    mutable std::mutex lock;
    std::uint64_t lastId = 0;                   // under lock
    QHash<uid_t, QHash<QString, Counted>> owners; // under lock: the counted copy of each store

    // The caller holds the lock. The sum can't overflow, since reserve keeps it within perOwner.
    std::uint64_t totalLocked(uid_t owner, const QString& except = {}) const {
        std::uint64_t sum = 0;
        const auto stores = owners.constFind(owner);
        if (stores == owners.cend()) return 0;
        for (auto it = stores->cbegin(); it != stores->cend(); ++it)
            if (it.key() != except) sum += it->bytes;
        return sum;
    }
};

StoreCopyBudget::StoreCopyBudget(std::uint64_t perOwner)
    : state_(std::make_shared<State>(perOwner)) {}

StoreCopyBudget::~StoreCopyBudget() = default;

Result<std::unique_ptr<StoreCopyBudget::Share>>
StoreCopyBudget::reserve(uid_t owner, const QString& store, std::uint64_t bytes) {
    std::lock_guard guard(state_->lock);
    const std::uint64_t others = state_->totalLocked(owner, store);
    // The first test keeps the subtraction from wrapping. With a limit of 100 and other stores at
    // 30, a request for 70 passes (30 > 30 is false) and one for 71 fails (30 > 29). A failure
    // leaves the entry of the store's present copy untouched.
    if (bytes > state_->perOwner || others > state_->perOwner - bytes)
        return Error::posix(EDQUOT, QStringLiteral("C8B51F3E-7A26-4D09-8E4B-1F92D06A3C75"),
                            QStringLiteral("The copies of the stores of uid %1 take %2 bytes "
                                           "already: no room for %3 more bytes of %4 (at most "
                                           "%5 bytes a user)")
                                .arg(owner)
                                .arg(others)
                                .arg(bytes)
                                .arg(store)
                                .arg(state_->perOwner));
    const std::uint64_t id = ++state_->lastId;
    state_->owners[owner].insert(store, {id, bytes});
    return std::unique_ptr<Share>(new Share(state_, owner, store, id));
}

std::uint64_t StoreCopyBudget::total(uid_t owner) const {
    std::lock_guard guard(state_->lock);
    return state_->totalLocked(owner);
}

std::uint64_t StoreCopyBudget::perOwner() const {
    return state_->perOwner;
}

void StoreCopyBudget::Share::settle(std::uint64_t bytes) {
    std::uint64_t total = 0;
    {
        std::lock_guard guard(state_->lock);
        // The count can only go down here: raising it would pass the limit without the check made
        // in reserve.
        if (auto stores = state_->owners.find(owner_); stores != state_->owners.end())
            if (auto counted = stores->find(store_); counted != stores->end() && counted->id == id_)
                counted->bytes = std::min(counted->bytes, bytes);
        total = state_->totalLocked(owner_);
    }
    logMessage(QStringLiteral("The copies of the stores of uid %1 take %2 bytes (at most %3)")
                   .arg(owner_)
                   .arg(total)
                   .arg(state_->perOwner));
}

std::uint64_t StoreCopyBudget::Share::bytes() const {
    std::lock_guard guard(state_->lock);
    const Counted counted = state_->owners.value(owner_).value(store_);
    return counted.id == id_ ? counted.bytes : 0;
}

StoreCopyBudget::Share::~Share() {
    std::lock_guard guard(state_->lock);
    auto stores = state_->owners.find(owner_);
    if (stores == state_->owners.end()) return;
    const auto counted = stores->constFind(store_);
    // A refresh reserves for the new copy while the old one still lives; without the id test the
    // old share would erase the new one's count.
    if (counted != stores->cend() && counted->id == id_) stores->erase(counted);
    if (stores->isEmpty()) state_->owners.erase(stores);
}

} // namespace vorn::daemon
