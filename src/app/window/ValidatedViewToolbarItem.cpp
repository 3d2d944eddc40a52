/*
 * Ties a control's enabled state to the log: validate() asks the target about the item's kind and
 * applies the answer to both the action and its widget.
 */
#include "app/window/ValidatedViewToolbarItem.h"

#include <QWidget>

namespace vorn::app {

ValidatedViewToolbarItem::ValidatedViewToolbarItem(const QString& identifier,
                                                   LogPane::FilterItem kind, QWidget* control,
                                                   QObject* parent)
    : QWidgetAction(parent), kind_(kind) {
    setObjectName(identifier);
    // The action owns the control from here on and deletes it with itself.
    setDefaultWidget(control);
}

void ValidatedViewToolbarItem::validate() {
    const bool enabled = target_ ? target_->validateFilterItem(kind_) : true;
    setEnabled(enabled);
    if (QWidget* view = control()) view->setEnabled(enabled);
}

} // namespace vorn::app
