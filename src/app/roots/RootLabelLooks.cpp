/*
 * Answers with a script's finished labels from a cache and works them out when none are current.
 * Working out takes the paths from the store, asks looks_ for the volume facts and falls back on
 * the paths alone. A finished look, a change in a followed context or a new look function empties
 * the whole cache, so the next call builds labels again.
 */
#include "app/roots/RootLabelLooks.h"

#include "core/model/Script.h"
#include "core/store/ObjectContext.h"

namespace vorn::app {

RootLabelLooks& RootLabelLooks::shared() {
    static RootLabelLooks* looks = new RootLabelLooks; // left to the end: a hung look may hold it
    return *looks;
}

RootLabelLooks::RootLabelLooks(Look look, QObject* parent)
    : QObject(parent),
      looks_(std::move(look), this, [this](const QStringList&) { emit labelsSeen(); }, kFreshMs) {
    // Connected first, so that whoever redraws on the signal finds the new labels.
    connect(this, &RootLabelLooks::labelsSeen, this, &RootLabelLooks::forgetFinished);
}

RootLabelLooks::~RootLabelLooks() = default;

QStringList RootLabelLooks::labels(const model::Script* script, bool shortForm) {
    store::ObjectContext* context = script ? script->context() : nullptr;
    // Without a context there are no change signals to clear a kept answer, so the labels are
    // worked out on each call.
    if (!context) return workOut(script, shortForm);
    // The reference points into the hash, so nothing may insert into finished_ or clear it before
    // the return.
    Finished& finished = finished_[script];
    const store::ObjectID id = script->objectID();
    // A new entry has a timer that was never started, so it passes through the same reset as an
    // expired one. Both forms share this age.
    if (!finished.age.isValid() || finished.age.hasExpired(kFreshMs) || finished.script != id) {
        finished = Finished{id, {}, {}, {}};
        finished.age.start();
    }
    std::optional<QStringList>& kept = shortForm ? finished.shortLabels : finished.longLabels;
    if (!kept) {
        follow(context);
        kept = workOut(script, shortForm);
    }
    return *kept;
}

QStringList RootLabelLooks::workOut(const model::Script* script, bool shortForm) {
    const QStringList paths = rootPathsToLabel(script);
    if (paths.isEmpty()) return {};
    const std::optional<RootVolumeFacts> facts = looks_.answer(paths);
    return uniqueLabelsForPaths(paths, rootLabelFormats(shortForm),
                                facts ? *facts : rootVolumesFromPathsAlone(paths));
}

void RootLabelLooks::follow(store::ObjectContext* context) {
    if (followed_.contains(context)) return;
    followed_.insert(context);
    connect(context, &store::ObjectContext::objectsDidChange, this,
            &RootLabelLooks::forgetFinished);
    // The pointer must leave the set, or a later context at the same address would be taken as
    // followed and never connected.
    connect(context, &QObject::destroyed, this, [this, context] {
        followed_.remove(context);
        forgetFinished();
    });
}

void RootLabelLooks::setLook(Look look) {
    looks_.setLook(std::move(look));
    forgetFinished();
}

} // namespace vorn::app
