/*
 * Asks the describe function for a member's line when a view wants to display it. Nothing is
 * cached, so the refresh that follows a context change shows the new wording.
 */
#include "editor/base/DescribedRowsController.h"

#include "core/store/ManagedObject.h"

#include <QAbstractItemView>

namespace vorn::editor {

// The single column has no key and isn't editable, so the inherited setData refuses to write
// through it.
DescribedRowsController::DescribedRowsController(store::ObjectContext& context,
                                                 const QString& title, Describe describe,
                                                 QObject* parent)
    : DNDArrayController(context, {{title, QString(), false}}, parent),
      describe_(std::move(describe)) {}

QVariant DescribedRowsController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= arrangedObjects().size() || role != Qt::DisplayRole)
        return {};
    return describe_(*arrangedObjects()[index.row()]);
}

} // namespace vorn::editor
