#include "engine/run/EngineRunScript.h"

#include "core/codes/EventCodes.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunStatus.h"
#include "core/model/Settings.h"
#include "core/util/Log.h"
#include "engine/items/ItemPreviewing.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace vorn::engine {

quint16 EngineRunScript::rootCount() const {
    const qsizetype roots = rootsArray().size();
    return quint16(std::min<qsizetype>(roots, std::numeric_limits<quint16>::max()));
}

QString EngineRunScript::archiveDescription() const {
    const model::Root* root = archive();
    return root ? root->stringValue() : QString();
}

QString EngineRunScript::archiveLastSeenPath() const {
    const model::Root* root = archive();
    return root ? root->lastSeenFSPath() : QString();
}

bool EngineRunScript::doPreparePreview() {
    // The old tree goes first: two trees of a million items need not fit at once.
    ++treeSerial_;
    previewRoot_.reset();
    Result<std::unique_ptr<Item>> top = Item::makeTop(*this);
    if (!top) {
        if (model::AbstractRunLog* log = currentRunLog())
            log->logGlobalEvent(event::kInternalError, top.error());
        logMessage(top.error().toString());
        return false;
    }
    previewRoot_ = std::move(top).value();
    return scanItemWithAlsoRun(*previewRoot_, false);
}

bool EngineRunScript::doRun() {
    const bool ok = previewRoot_ ? runItemAndSubtree(*previewRoot_) : true;
    setCurrentItemAction(model::kCurrentActionFinishingRun);
    setCurrentItemPath(QString());
    if (const model::Settings* settings = this->settings();
        settings && settings->value(u"deleteOldArchiveFolders").toBool()) {
        setCurrentItemPath(QCoreApplication::translate("Script", "Deleting old archives"));
        deleteOldArchives();
        setCurrentItemPath(QString());
    }
    return ok;
}

void EngineRunScript::setFilterWithString(const QString& filter, quint16 flags) {
    quint32 hidden = 0;
    if (previewRoot_)
        filterWithString(*previewRoot_,
                         filter.isEmpty() ? std::nullopt : std::optional<QString>(filter), flags,
                         hidden);
    numPreviewItemsHidden_ = hidden;
}

} // namespace vorn::engine
