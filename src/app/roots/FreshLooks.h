#pragma once

#include "app/base/DetachedWork.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <functional>
#include <optional>

namespace vorn::app {

// Answers about the disk, worked out off the window's thread: a volume that stopped answering
// holds the thread that looks at it, and must never hold the window. A key nobody looked at yet
// has no answer, and is looked at then; an answer stands for freshMs, after which the next ask
// looks again while the old answer still stands. One look at a time per key; a look that never
// ends leaves its key as it was. Main thread.
template <typename Key, typename Answer> class FreshLooks {
public:
    using Look = std::function<Answer(const Key&)>;
    // Told of a key whose answer came and differs from the one before.
    using Seen = std::function<void(const Key&)>;
    // Once this many keys are known, those nobody asked for since the last drop (a renamed
    // root's old paths) are dropped when their answers are stale, so that they don't pile up
    // while the keys a window still draws keep their answers.
    static constexpr int kKeysBeforeDropping = 256;

    // The owner holds the looks: its going drops the answers of looks under way.
    FreshLooks(Look look, QObject* owner, Seen seen, qint64 freshMs)
        : look_(std::move(look)), owner_(owner), seen_(std::move(seen)), freshMs_(freshMs) {}
    FreshLooks(const FreshLooks&) = delete;
    FreshLooks& operator=(const FreshLooks&) = delete;

    // The last answer for the key, or nothing before the first.
    std::optional<Answer> answer(const Key& key) {
        if (entries_.size() >= dropAt_) dropStale(key);
        Entry& entry = entries_[key];
        entry.askedSinceDrop = true;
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
    // How many keys have an answer or a look under way.
    qsizetype keysKnown() const { return entries_.size(); }

private:
    struct Entry {
        std::optional<Answer> answer;
        QElapsedTimer age;
        bool looking = false;
        bool askedSinceDrop = false;
    };

    void startLook(const Key& key, Entry& entry) {
        entry.looking = true;
        runDetached<Answer>(
            owner_, [look = look_, key] { return look(key); },
            [this, key, generation = generation_](Answer answer) {
                take(key, generation, std::move(answer));
            });
    }

    void take(const Key& key, quint64 generation, Answer answer) {
        if (generation != generation_) return;
        Entry& entry = entries_[key];
        entry.looking = false;
        entry.age.start();
        const bool changed = entry.answer != answer;
        entry.answer = std::move(answer);
        if (changed) seen_(key);
    }

    // Keeps the key asked now and those asked since the last drop (still drawn: dropping their
    // answers would show nothing until the next), with a look under way (its answer is
    // awaited) or with a fresh answer.
    void dropStale(const Key& asked) {
        entries_.removeIf([this, &asked](const auto& known) {
            const Entry& entry = known.value();
            return !entry.looking && !entry.askedSinceDrop && entry.age.isValid() &&
                   entry.age.elapsed() >= freshMs_ && known.key() != asked;
        });
        for (Entry& entry : entries_)
            entry.askedSinceDrop = false;
        dropAt_ = std::max<qsizetype>(kKeysBeforeDropping, entries_.size() * 2);
    }

    Look look_;
    QObject* owner_;
    Seen seen_;
    qint64 freshMs_;
    QHash<Key, Entry> entries_;
    qsizetype dropAt_ = kKeysBeforeDropping;
    quint64 generation_ = 0;
};

} // namespace vorn::app
