#pragma once

#include "core/model/Script.h"

namespace vorn::model {

// Several scripts previewed first to last and then run last to first, as one job.
class BatchScript : public Script {
public:
    // The members in "order".
    QList<Script*> scriptsArray() const;
    // The member being previewed or run now.
    Script* currentScript() const { return currentScript_.load(); }

    // Previews every member; each member's run record joins the batch's record.
    bool doPreparePreview();
    // Runs the members whose previews are ready, last to first; the others end with their own
    // status.
    bool doRun();

    int runStatus() const override;
    int currentItemAction() const override;
    QString currentItemPath() const override;
    quint64 bytesComplete() const override;
    quint64 bytesTotal() const override;
    void cancel() override;
    bool rootsStillExist() override;
    void setFilterWithString(const QString& filter, quint16 flags) override;
    QList<Item*> previewRoots();

protected:
    // The batch's own cancel: what a plain script does. The engine's batch class overrides it.
    virtual void cancelSelf() { Script::cancel(); }

private:
    std::atomic<Script*> currentScript_{nullptr};
};

} // namespace vorn::model
