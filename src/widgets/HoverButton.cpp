#include "widgets/HoverButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace vorn::widgets {

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void HoverButton::setDelegate(QObject* delegate) {
    delegate_ = delegate;
}

HoverButtonDelegate* HoverButton::delegate() const {
    return dynamic_cast<HoverButtonDelegate*>(delegate_.data());
}

void HoverButton::hoverOn() {
    if (hoverTold_) return;
    hoverTold_ = true;
    if (HoverButtonDelegate* d = delegate()) d->mouseHoverOnButton(this);
}

void HoverButton::hoverOff() {
    if (!hoverTold_) return;
    hoverTold_ = false;
    if (HoverButtonDelegate* d = delegate()) d->mouseHoverOffButton(this);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    if (rect().contains(event->position().toPoint())) hoverOn();
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hoverOff();
    QPushButton::leaveEvent(event);
}

void HoverButton::changeEvent(QEvent* event) {
    // Enabling or disabling under the pointer counts as coming over or leaving; this also
    // covers a parent being enabled or disabled.
    if (event->type() == QEvent::EnabledChange && underMouse()) {
        if (isEnabled())
            hoverOn();
        else
            hoverOff();
    }
    QPushButton::changeEvent(event);
}

void HoverButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!isFlat()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    // Shown once the keyboard moves the focus in the window, as styles show theirs.
    if (!(option.state & QStyle::State_HasFocus) ||
        !(option.state & QStyle::State_KeyboardFocusChange))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

} // namespace vorn::widgets
