#pragma once

#include <QPointer>
#include <QPushButton>

namespace vorn::widgets {

// What a HoverButton tells its delegate; both are optional.
class HoverButtonDelegate {
public:
    virtual ~HoverButtonDelegate() = default;
    // The pointer has come over the button, or the button was enabled under it.
    virtual void mouseHoverOnButton(QAbstractButton* /*button*/) {}
    // The pointer has left the button, or the button was disabled under it.
    virtual void mouseHoverOffButton(QAbstractButton* /*button*/) {}
};

// A button that tells its delegate when the pointer comes over it and when it leaves. The two
// messages strictly alternate, starting with the one for coming over: the delegate pushes a
// cursor on one and pops it on the other, so a leave without an enter, or a second enter, would
// leave the wrong cursor. The button takes the keyboard focus only where it is given a focus
// policy; flat, it draws no frame for the style to show the focus in, so it shows the focus the
// keyboard gave it as a ring in the palette's highlight.
class HoverButton : public QPushButton {
    Q_OBJECT

public:
    explicit HoverButton(QWidget* parent = nullptr);

    // Not owned. A delegate that is not a HoverButtonDelegate hears nothing.
    void setDelegate(QObject* delegate);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void hoverOn();
    void hoverOff();
    HoverButtonDelegate* delegate() const;

    QPointer<QObject> delegate_;
    bool hoverTold_ = false; // the delegate last heard that the pointer is over the button
};

} // namespace vorn::widgets
