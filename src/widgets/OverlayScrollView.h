#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <optional>

namespace vorn::widgets {

class CenteredTextField;

// A scroll area that can show a large centred message ("No item selected") in place of its
// content, in the placeholder colour, and later put the very same content back. The content is
// kept, hidden, while the message shows: it is taken out of the scroll area, not replaced (QScrollArea::setWidget would
// delete it).
class OverlayScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit OverlayScrollView(QWidget* parent = nullptr);

    // With a message: shows it in place of the content, or only changes the text when a
    // message already shows. The message takes the scroll area's size less the shifts in force
    // when it went in, follows later resizes, and scrolls nowhere. Without one: puts the content
    // back, unchanged; nothing happens when the content already shows.
    void setOverlay(const std::optional<QString>& message);
    // Pixels taken off the message's height and width (26 each unless set): they take effect
    // the next time the message replaces the content.
    void setVShift(int shift) { verticalShift_ = shift; }
    void setHShift(int shift) { horizontalShift_ = shift; }

    // The view that shows the message: its font and alignment may be changed.
    CenteredTextField* messageView();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize messageSize() const;

    QPointer<CenteredTextField> textArea_;
    QPointer<QWidget> oldContent_;
    int verticalShift_ = 26;
    int horizontalShift_ = 26;
    QSize messageShift_;
    Qt::ScrollBarPolicy contentHorizontalPolicy_ = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy contentVerticalPolicy_ = Qt::ScrollBarAsNeeded;
};

} // namespace vorn::widgets
