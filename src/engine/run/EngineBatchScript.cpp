/*
 * Drives the members of a batch one at a time and gathers their run records in the batch's own.
 * The preview pass goes forward and leaves each member with a status; the run pass goes backward
 * and decides by that status. Both set the current script first, which is the member
 * rootsStillExist asks. Members for which runControlledOf gives null are passed over.
 */
#include "engine/run/EngineBatchScript.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunStatus.h"

namespace vorn::engine {

namespace {

// A batch's record holds the runs of scripts: a member that is itself a batch contributes the
// runs of its own members.
void addMemberRuns(model::AbstractRunLog& batchLog, model::AbstractRunLog& memberLog) {
    // One level is enough: a nested batch has already flattened its own members' runs during its
    // preview, so one with three runs adds three entries and not itself.
    if (!memberLog.entity().hasRelationship(u"scriptRuns")) {
        batchLog.addToMany(u"scriptRuns", &memberLog);
        return;
    }
    for (model::AbstractRunLog* run : memberLog.toManyAs<model::AbstractRunLog>(u"scriptRuns"))
        batchLog.addToMany(u"scriptRuns", run);
}

// Turns a member's notices off while the batch drives it: the batch posts its own.
class MemberNoticesOff {
public:
    explicit MemberNoticesOff(RunControlled& member)
        : control_(member.runControl()), shown_(control_.showsNotices()) {
        control_.setShowNotices(false);
    }
    // Puts back the value found, not true, so a member whose notices were already off keeps them
    // off.
    ~MemberNoticesOff() { control_.setShowNotices(shown_); }
    MemberNoticesOff(const MemberNoticesOff&) = delete;
    MemberNoticesOff& operator=(const MemberNoticesOff&) = delete;

private:
    // Must stay declared before shown_, whose initializer reads it.
    RunControl& control_;
    const bool shown_;
};

// The members the engine runs, in "order".
QList<RunControlled*> controlledMembers(const model::BatchScript& batch) {
    QList<RunControlled*> members;
    for (model::Script* member : batch.scriptsArray())
        if (RunControlled* controlled = runControlledOf(*member)) members.append(controlled);
    return members;
}

} // namespace

bool EngineBatchScript::doPreparePreview() {
    model::AbstractRunLog* batchLog = currentRunLog();
    for (model::Script* member : scriptsArray()) {
        if (shouldCancel()) break;
        RunControlled* controlled = runControlledOf(*member);
        if (!controlled) continue;
        setCurrentScript(member);
        MemberNoticesOff quiet(*controlled);
        controlled->preparePreviewWithInRun(false);
        // Comes after the member's preview, when a nested batch's record has its runs.
        if (batchLog && member->currentRunLog()) addMemberRuns(*batchLog, *member->currentRunLog());
    }
    return true;
}

bool EngineBatchScript::doRun() {
    // One list for the whole loop, since rbegin and rend must belong to the same one.
    const QList<model::Script*> members = scriptsArray();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (shouldCancel()) break;
        model::Script* member = *it;
        RunControlled* controlled = runControlledOf(*member);
        if (!controlled) continue;
        setCurrentScript(member);
        MemberNoticesOff quiet(*controlled);
        // A member whose preview didn't get ready is not run, but still ends with the status it
        // has.
        const int status = member->runStatus();
        if (status == model::kRunStatusPreviewReady)
            controlled->run();
        else
            controlled->endRunWithEndStatus(status);
    }
    // From here on rootsStillExist answers false, as there is no member to ask.
    setCurrentScript(nullptr);
    return true;
}

bool EngineBatchScript::rootsStillExist() {
    model::Script* member = currentScript();
    RunControlled* controlled = member ? runControlledOf(*member) : nullptr;
    return controlled && controlled->rootsStillExist();
}

// A nested batch answers with the sum over its own members.
quint64 EngineBatchScript::bytesTotal() const {
    quint64 sum = 0;
    for (const RunControlled* member : controlledMembers(*this))
        sum += member->bytesTotal();
    return sum;
}

QList<Item*> EngineBatchScript::previewRoots() {
    QList<Item*> roots;
    for (RunControlled* member : controlledMembers(*this)) {
        // One member without a tree empties the whole answer, so a partial list is never returned.
        // A run script not yet previewed adds a null entry instead.
        if (!member->hasPreviewTree()) return {};
        roots.append(member->previewRoot());
    }
    return roots;
}

void EngineBatchScript::setFilterWithString(const QString& filter, quint16 flags) {
    for (RunControlled* member : controlledMembers(*this))
        member->setFilterWithString(filter, flags);
}

} // namespace vorn::engine
