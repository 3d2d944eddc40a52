#pragma once

#include <QList>
#include <QObject>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::model {
class Script;
}

namespace vorn::app {

// Every script of the store in "order", and which of them the user has selected: the list the
// scripts pane shows and whose first selected script is the one the commands act on.
class ScriptsController : public QObject {
    Q_OBJECT
public:
    explicit ScriptsController(store::ObjectContext& context, QObject* parent = nullptr);

    // Reads the scripts from the context again, keeping the selection of those still there.
    void fetch();
    // Sorts the listed scripts by "order" again (after their orders changed).
    void rearrangeObjects();

    const QList<model::Script*>& arrangedObjects() const { return arranged_; }
    const QList<model::Script*>& selectedObjects() const { return selected_; }
    // The first selected script; nullptr when none is.
    model::Script* selection() const { return selected_.isEmpty() ? nullptr : selected_.first(); }
    void setSelectedObjects(const QList<model::Script*>& scripts);
    void clearSelection() { setSelectedObjects({}); }

signals:
    void contentChanged();
    void selectionChanged();

private:
    void sort(QList<model::Script*>& scripts) const;

    store::ObjectContext& context_;
    QList<model::Script*> arranged_;
    QList<model::Script*> selected_;
};

} // namespace vorn::app
