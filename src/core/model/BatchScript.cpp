#include "core/model/BatchScript.h"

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

void BatchScript::cancel() {
    if (Script* member = currentScript()) member->cancel();
    cancelSelf();
}

} // namespace vorn::model
