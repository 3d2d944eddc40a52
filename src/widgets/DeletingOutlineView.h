#pragma once

#include <QTreeView>

namespace vorn::widgets {

// An outline that asks for its selected row to be deleted when Delete or Backspace is pressed
// without a modifier, and beeps when no row is selected.
class DeletingOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit DeletingOutlineView(QWidget* parent = nullptr);

signals:
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vorn::widgets
