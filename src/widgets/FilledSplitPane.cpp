/*
 * Wraps a widget in a new parentless pane with a margin-free layout; the caller must give the pane
 * an owner.
 */
#include "widgets/FilledSplitPane.h"

#include "widgets/KQSplitSubview.h"

#include <QVBoxLayout>

namespace vorn::widgets {

KQSplitSubview* filledSplitPane(QWidget* content) {
    auto* pane = new KQSplitSubview();
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return pane;
}

} // namespace vorn::widgets
