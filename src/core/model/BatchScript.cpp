#include "core/model/BatchScript.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/ProcessState.h"
#include "core/model/RunStatus.h"
#include "core/store/OrderedMembers.h"
#include "core/util/InternalError.h"

namespace vorn::model {

QList<Script*> BatchScript::scriptsArray() const {
    QList<Script*> members;
    for (store::ManagedObject* o : store::ordered::sortedMembers(this, u"scripts"))
        if (auto* s = dynamic_cast<Script*>(o)) members.append(s);
    return members;
}

namespace {
// A batch's record holds the runs of scripts: a member that is itself a batch contributes the
// runs of its own members.
void addMemberRuns(AbstractRunLog& batchLog, AbstractRunLog& memberLog) {
    if (!memberLog.entity().hasRelationship(u"scriptRuns")) {
        batchLog.addToMany(u"scriptRuns", &memberLog);
        return;
    }
    for (AbstractRunLog* run : memberLog.toManyAs<AbstractRunLog>(u"scriptRuns"))
        batchLog.addToMany(u"scriptRuns", run);
}
} // namespace

bool BatchScript::doPreparePreview() {
    AbstractRunLog* batchLog = currentRunLog();
    showGrowlNotifications() = false;
    for (Script* member : scriptsArray()) {
        if (shouldCancel()) break;
        currentScript_ = member;
        member->preparePreviewWithInRun(false);
        if (batchLog && member->currentRunLog()) addMemberRuns(*batchLog, *member->currentRunLog());
    }
    showGrowlNotifications() = true;
    return true;
}

bool BatchScript::doRun() {
    showGrowlNotifications() = false;
    const QList<Script*> members = scriptsArray();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (shouldCancel()) break;
        Script* member = *it;
        currentScript_ = member;
        const int status = member->runStatus();
        if (status == kRunStatusPreviewReady)
            member->run();
        else
            member->endRunWithEndStatus(status);
    }
    showGrowlNotifications() = true;
    currentScript_ = nullptr;
    return true;
}

int BatchScript::runStatus() const {
    Script* member = currentScript();
    if (!member) return Script::runStatus();
    const int status = member->runStatus();
    switch (status) {
    case kRunStatusPreparing:
    case kRunStatusScanning:
    case kRunStatusPreviewReady:
    case kRunStatusRunning:
    case kRunStatusFinishing:
        return status;
    case kRunStatusNone:
    case 1:
    case kRunStatusCanceled:
    case kRunStatusFailed:
    case kRunStatusCompleted:
        return Script::runStatus();
    default:
        VORN_ASSERT(false, "got unknown subscript run status");
        return Script::runStatus();
    }
}

int BatchScript::currentItemAction() const {
    Script* member = currentScript();
    return member ? member->currentItemAction() : 0;
}

QString BatchScript::currentItemPath() const {
    Script* member = currentScript();
    return member ? member->currentItemPath() : QString();
}

quint64 BatchScript::bytesComplete() const {
    quint64 sum = 0;
    for (Script* member : scriptsArray())
        sum += member->bytesComplete();
    return sum;
}

quint64 BatchScript::bytesTotal() const {
    quint64 sum = 0;
    for (Script* member : scriptsArray())
        sum += member->bytesTotal();
    return sum;
}

void BatchScript::cancel() {
    if (Script* member = currentScript()) member->cancel();
    cancelSelf();
}

bool BatchScript::rootsStillExist() {
    Script* member = currentScript();
    return member ? member->rootsStillExist() : false;
}

void BatchScript::setFilterWithString(const QString& filter, quint16 flags) {
    for (Script* member : scriptsArray())
        member->setFilterWithString(filter, flags);
}

QList<Item*> BatchScript::previewRoots() {
    QList<Item*> roots;
    for (Script* member : scriptsArray())
        roots.append(member->previewRoot());
    return roots;
}

} // namespace vorn::model
