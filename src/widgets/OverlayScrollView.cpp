#include "widgets/OverlayScrollView.h"

#include "widgets/CenteredTextField.h"

#include <QResizeEvent>

namespace vorn::widgets {

namespace {

// Keeps a widget that is out of the scroll area alive and out of sight, owned by it.
void setAside(QWidget* widget, QWidget* owner) {
    if (!widget) return;
    widget->hide();
    widget->setParent(owner);
}

} // namespace

OverlayScrollView::OverlayScrollView(QWidget* parent) : QScrollArea(parent) {
    messageView();
}

CenteredTextField* OverlayScrollView::messageView() {
    // Made again should a caller's setWidget() have deleted it while it showed.
    if (!textArea_) {
        textArea_ = new CenteredTextField;
        // Large, in the view's own family (only the size is set, the rest is inherited) and the
        // palette's placeholder colour, so it reads as a stand-in for content in any theme.
        QFont large;
        large.setPointSizeF(24.0);
        textArea_->setFont(large);
        textArea_->setForegroundRole(QPalette::PlaceholderText);
        textArea_->setAlignment(Qt::AlignHCenter);
        setAside(textArea_, this);
    }
    return textArea_;
}

void OverlayScrollView::setOverlay(const std::optional<QString>& message) {
    CenteredTextField* textArea = messageView();
    if (message) {
        textArea->setText(*message);
        if (widget() == textArea) return;
        oldContent_ = takeWidget();
        setAside(oldContent_, this);
        messageShift_ = QSize(horizontalShift_, verticalShift_);
        textArea->setFixedSize(messageSize());
        contentHorizontalPolicy_ = horizontalScrollBarPolicy();
        contentVerticalPolicy_ = verticalScrollBarPolicy();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(textArea);
        textArea->setAutoFillBackground(false); // setWidget() turns it on
        textArea->show();
        return;
    }
    if (widget() != textArea) return;
    setAside(takeWidget(), this);
    setHorizontalScrollBarPolicy(contentHorizontalPolicy_);
    setVerticalScrollBarPolicy(contentVerticalPolicy_);
    if (oldContent_) {
        setWidget(oldContent_);
        oldContent_->show();
    }
}

QSize OverlayScrollView::messageSize() const {
    return (size() - messageShift_).expandedTo(QSize(0, 0));
}

void OverlayScrollView::resizeEvent(QResizeEvent* event) {
    if (textArea_ && widget() == textArea_) textArea_->setFixedSize(messageSize());
    QScrollArea::resizeEvent(event);
}

} // namespace vorn::widgets
