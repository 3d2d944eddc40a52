#pragma once

#include "core/catalog/CatalogNode.h"
#include "core/model/RunScript.h"
#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"
#include "engine/run/EngineScript.h"
#include "engine/server/DaemonAnnouncements.h"

#include <atomic>
#include <memory>

namespace vorn::engine {

// The engine's class for "RunScript". It owns the tree of its latest preview, which the
// application reads while the preview is ready and the run then carries out.
class EngineRunScript : public EngineScript<model::RunScript>, public ItemScript {
public:
    void cancel() override { control_.cancel(); }
    bool rootsStillExist() override { return true; }
    quint64 bytesTotal() const override { return bytesTotal_; }
    bool hasPreviewTree() const override { return true; }
    // Null until a preview has built a tree.
    Item* previewRoot() override { return previewRoot_.get(); }
    QList<Item*> previewRoots() override { return {previewRoot_.get()}; }

    // What the tree needs of its script.
    QString name() const override { return model::RunScript::name(); }
    QString uuid() const override { return model::RunScript::uuid(); }
    quint16 rootCount() const override;
    CatalogNode& rootCatalogNode() override { return rootCatalogNode_; }
    QString archiveDescription() const override;
    QString archiveLastSeenPath() const override;
    quint64 treeSerial() const override { return treeSerial_; }
    quint32 numPreviewItemsHidden() const override { return numPreviewItemsHidden_; }

    // Filters the ready preview for the application's window (on the thread that serves it,
    // while the worker waits): hides items by action and search text and counts what it hid.
    void setFilterWithString(const QString& filter, quint16 flags) override;

protected:
    QString runLogEntityName() const override { return QStringLiteral("RunLog"); }
    // Starts a new tree at its top; the scanner adds what lies below. A script with more roots
    // than a tree can name fails its preview with the reason in the run log.
    bool doPreparePreview() override;
    // Carrying out items is the item runner's; without it a run changes nothing.
    bool doRun() override;
    // Scans the roots into the new tree and chooses every item's action; with alsoRun, carries
    // each item out as it goes. Filled by the scanner; until then the tree stays a bare top.
    virtual bool scanItemWithAlsoRun(Item& /*top*/, bool /*alsoRun*/) { return true; }
    // Carries out the tree's actions, releasing each subtree once it has run. Filled by the
    // item runner; until then a run changes nothing.
    virtual bool runItemAndSubtree(Item& /*top*/) { return true; }
    // Whatever the end, the daemon merges this run's monitor data back.
    void beforeEndRun(int /*endStatus*/) override { announceEngineFinished(); }

private:
    quint64 bytesTotal_ = 0;
    std::unique_ptr<Item> previewRoot_;
    std::atomic<quint64> treeSerial_ = 0;
    std::atomic<quint32> numPreviewItemsHidden_ = 0;
    CatalogNode rootCatalogNode_;
};

} // namespace vorn::engine
