#pragma once

#include "editor/base/DNDArrayController.h"

#include <functional>

namespace vorn::editor {

// An ordered list whose rows read as one line each, the member's own description (a schedule
// rule's or an action's stringValue), rather than a stored key.
class DescribedRowsController : public DNDArrayController {
    Q_OBJECT
public:
    using Describe = std::function<QString(const store::ManagedObject&)>;

    DescribedRowsController(store::ObjectContext& context, const QString& title, Describe describe,
                            QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    Describe describe_;
};

} // namespace vorn::editor
