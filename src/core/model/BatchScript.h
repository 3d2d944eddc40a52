#pragma once

#include "core/model/Script.h"

namespace vorn::model {

// Several scripts previewed and run as one job; the engine sequences them.
class BatchScript : public Script {
public:
    // The members in "order".
    QList<Script*> scriptsArray() const;
    // The member being previewed or run now.
    Script* currentScript() const { return currentScript_.load(); }

    int runStatus() const override;
    int currentItemAction() const override;
    QString currentItemPath() const override;
    quint64 bytesComplete() const override;
    void cancel() override;

protected:
    void setCurrentScript(Script* member) { currentScript_ = member; }
    // The batch's own cancel: what a plain script does. The engine's batch class overrides it.
    virtual void cancelSelf() { Script::cancel(); }

private:
    std::atomic<Script*> currentScript_{nullptr};
};

} // namespace vorn::model
