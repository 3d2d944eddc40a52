#pragma once

#include "app/FreshLooks.h"
#include "app/RootLabels.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace vorn::model {
class Script;
}

namespace vorn::app {

// The labels of a script's roots as the windows draw them (the preview's action pop-ups, the
// inspector's panels, the log's "Copy from" rows), their volumes looked at off the window's
// thread: a root on a volume that stopped answering would otherwise hold the window at every
// draw. Until a look at the roots' volumes ends, the labels are what the paths alone tell;
// the roots' paths are the key, so a script whose roots change is looked at again. Main thread.
class RootLabelLooks : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 2000;
    using Look = std::function<RootVolumeFacts(const QStringList& paths)>;

    // The one the windows share.
    static RootLabelLooks& shared();

    explicit RootLabelLooks(Look look = &lookAtRootVolumes, QObject* parent = nullptr);
    ~RootLabelLooks() override;

    // The labels of the script's roots in their "order"; nothing for a script without roots.
    QStringList labels(const model::Script* script, bool shortForm);
    // Looks with this from now on, everything known forgotten.
    void setLook(Look look);

signals:
    // A look brought new labels for some script's roots: what is drawn may be out of date.
    void labelsSeen();

private:
    FreshLooks<QStringList, RootVolumeFacts> looks_;
};

} // namespace vorn::app
