#pragma once

#include <QFont>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace vorn::app {

// A line of text with pictures in it, as rows, wells and panels show a root, an event or a
// path: runs of text, each raised above the baseline by its own offset (in pixels), and
// pictures standing on the baseline. Drawn in one font; when it doesn't fit, the middle of its
// longest text gives way.
class AttributedText {
public:
    struct Run {
        QString text;
        QPixmap image; // a picture when set; the text is empty then
        qreal baselineOffset = 0;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, qreal baselineOffset = 0);

    void appendText(const QString& text, qreal baselineOffset = 0);
    void appendImage(const QPixmap& image);
    void append(const AttributedText& other);
    // Raises every text run by a further offset; pictures stay where they are.
    void raiseText(qreal offset);

    const QList<Run>& runs() const { return runs_; }
    bool isEmpty() const { return runs_.isEmpty(); }
    // The text alone, pictures left out.
    QString plainText() const;

    // The font it is drawn in; the application's font unless set.
    void setFont(const QFont& font) { font_ = font; }
    QFont font() const;

    QSize sizeHint() const;
    // Draws the line left-aligned and vertically centred in the rectangle, in the palette's
    // text colour.
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;

private:
    QList<Run> runs_;
    std::optional<QFont> font_;
};

} // namespace vorn::app
