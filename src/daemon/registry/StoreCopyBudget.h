#pragma once

#include "core/util/Result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace vorn::daemon {

// The disk the registry's private copies of one user's stores take together, kept under a total
// for each user: a copy gets its share before it is made and gives it back when it goes. A new
// copy of a store counts instead of the one it replaces.
class StoreCopyBudget {
    struct State;

public:
    explicit StoreCopyBudget(std::uint64_t perOwner);
    ~StoreCopyBudget();

    // One copy's part of its owner's total, given back when it is destroyed (or counted no more
    // once a newer copy of its store has its own).
    class Share {
    public:
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        // The copy is made and takes `bytes`, no more than was asked: the rest goes back. Logs
        // the owner's total.
        void settle(std::uint64_t bytes);
        std::uint64_t bytes() const;

    private:
        friend class StoreCopyBudget;
        Share(std::shared_ptr<State> state, uid_t owner, QString store, std::uint64_t id)
            : state_(std::move(state)), owner_(owner), store_(std::move(store)), id_(id) {}
        std::shared_ptr<State> state_;
        uid_t owner_;
        QString store_;
        std::uint64_t id_;
    };

    // A share of `bytes` for a copy of `store` of `owner`; fails with EDQUOT when the copies of
    // the owner's other stores leave less room.
    Result<std::unique_ptr<Share>> reserve(uid_t owner, const QString& store, std::uint64_t bytes);
    // What the owner's copies take now.
    std::uint64_t total(uid_t owner) const;
    std::uint64_t perOwner() const;

private:
    std::shared_ptr<State> state_;
};

} // namespace vorn::daemon
