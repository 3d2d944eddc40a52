/*
 * Lets a batch answer as a single script by asking the member that currentScript() returns for
 * status, current item and path, with a fallback when there is none. bytesComplete() instead walks
 * all scripts below the batch.
 */
#include "core/model/BatchScript.h"

#include "core/model/RunStatus.h"
#include "core/store/OrderedMembers.h"
#include "core/util/InternalError.h"

#include <QSet>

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
    // A member that has ended or not started doesn't decide for the batch: one completed member
    // may have others after it, so the batch's own status counts.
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
    // The scripts below this batch, each once: in a damaged store a batch may be among its own.
    quint64 sum = 0;
    QSet<const Script*> reached{this};
    QList<const BatchScript*> batches{this};
    while (!batches.isEmpty()) {
        for (Script* member : batches.takeFirst()->scriptsArray()) {
            if (reached.contains(member)) continue;
            reached.insert(member);
            // Nested batches are queued, not asked for their own bytesComplete(), which would
            // start with a new set. A script of 10 bytes held by two nested batches thus adds 10,
            // not 20.
            if (const auto* batch = dynamic_cast<const BatchScript*>(member))
                batches.append(batch);
            else
                sum += member->bytesComplete();
        }
    }
    return sum;
}

void BatchScript::cancel() {
    if (Script* member = currentScript()) member->cancel();
    // Runs even when no member is current, so the batch itself is canceled too.
    cancelSelf();
}

} // namespace vorn::model
