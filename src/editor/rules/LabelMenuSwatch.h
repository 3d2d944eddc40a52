#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;

namespace vorn::editor {

// A label's colour as a small bar, shaded from a touch darker at the bottom to a touch lighter
// at the top, as the label menus show it.
class LabelMenuSwatch : public QWidget {
    Q_OBJECT
public:
    explicit LabelMenuSwatch(QColor color = Qt::white, QSize size = {10, 10},
                             QWidget* parent = nullptr);
    // Components of 0..65535.
    static LabelMenuSwatch* fromRgb16(quint16 red, quint16 green, quint16 blue, QSize size);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // The swatch drawn into an image of its size, for a menu item's icon.
    QPixmap image() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// One entry of the label menu: its tag (the label's number) and its colour; "No label" has
// tag 0 and no colour.
struct LabelMenuEntry {
    int tag;
    QString title;
    QColor color;
};
QList<LabelMenuEntry> labelMenuEntries();

// Fills a combo box with the label menu, each colour shown by its swatch.
void setLabelSelectionMenuNames(QComboBox& menu);

} // namespace vorn::editor
