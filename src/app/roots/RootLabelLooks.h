#pragma once

#include "app/roots/FreshLooks.h"
#include "app/roots/RootLabels.h"
#include "core/store/ObjectID.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorn::model {
class Script;
}

namespace vorn::store {
class ObjectContext;
}

namespace vorn::app {

// The labels of a script's roots as the windows draw them (the preview's action pop-ups, the
// inspector's panels, the log's "Copy from" rows), their volumes looked at off the window's
// thread: a root on a volume that stopped answering would otherwise hold the window at every
// draw. Until a look at the roots' volumes ends, the labels are what the paths alone tell;
// the roots' paths are the key, so a script whose roots change is looked at again.
//
// The finished labels of a script are kept, since every row and pop-up asks for them: until a
// look brings new labels, its context changes (a root, its path, the script going), or they
// are kFreshMs old, when the next ask works them out again and so looks at the volumes again.
// Main thread.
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
    struct Finished {
        store::ObjectID script; // a script made where a forgotten one was is another
        QElapsedTimer age;
        std::optional<QStringList> shortLabels, longLabels;
    };

    QStringList workOut(const model::Script* script, bool shortForm);
    void follow(store::ObjectContext* context);
    void forgetFinished() { finished_.clear(); }

    FreshLooks<QStringList, RootVolumeFacts> looks_;
    QHash<const model::Script*, Finished> finished_;
    QSet<const store::ObjectContext*> followed_;
};

} // namespace vorn::app
