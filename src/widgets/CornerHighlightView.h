#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace vorn::widgets {

// The framed background of a root well, where the user drops a folder to choose a root: a
// rounded, softly shaded box; an accent band in its lower-left corner carrying the well's name
// read upwards; and, while a folder is dragged over the well, a glow of rings inside its edge.
// The well drives the four properties. The accent is flat when the parent is a HighlightHost
// that answers it is disabled.
class CornerHighlightView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool highlighted READ highlighted WRITE setHighlighted)
    Q_PROPERTY(bool unset READ unset WRITE setUnset)
    Q_PROPERTY(bool displayAccent READ displayAccent WRITE setDisplayAccent)
    Q_PROPERTY(QString name READ name WRITE setName)

public:
    explicit CornerHighlightView(QWidget* parent = nullptr);

    // A drag is over the well: draw the glow.
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The well has no root yet: the accent is only the band along the left edge, without the
    // strip along the bottom.
    bool unset() const { return unset_; }
    void setUnset(bool unset);
    // Draw the accent and the name on it.
    bool displayAccent() const { return displayAccent_; }
    void setDisplayAccent(bool displayAccent);
    QString name() const { return name_; }
    void setName(const QString& name);

    // The font the name is drawn in at the view's present height: bold, from the small system
    // size down a point at a time while the name is longer than the band, but not below 6
    // points.
    QFont labelFont() const;
    // Whether the accent has its colour: no parent that is a HighlightHost answering false.
    bool accentEnabled() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF boxRect() const;
    void drawLabel(QPainter& painter) const;

    bool highlighted_ = false;
    bool unset_ = false;
    bool displayAccent_ = true;
    QString name_;
};

} // namespace vorn::widgets
