/*
 * Builds a row of checkable buttons that behave as independent switches. The button group numbers
 * them from 0 in layout order and passes clicks on as segmentClicked(), while segments_ holds the
 * same buttons under the same indexes for the setters and getters. An index out of range is
 * tolerated: setters ignore it and getters return an empty or false value.
 */
#include "widgets/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace vorn::widgets {

namespace {

// A segment that is on is drawn in the highlight's colours: many styles draw a checked tool
// button hardly apart from one that is off.
class Segment : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isChecked()) {
            // The Active group is used even in an inactive window, so selected segments keep their
            // colours when focus moves elsewhere.
            const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
            // Only the option's copy of the palette is changed; the widget's own stays as it is.
            option.palette.setBrush(QPalette::Button, palette().brush(group, QPalette::Highlight));
            option.palette.setBrush(QPalette::ButtonText,
                                    palette().brush(group, QPalette::HighlightedText));
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

} // namespace

SegmentedControl::SegmentedControl(int segmentCount, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    // A button group is exclusive by default, which would allow just one segment on.
    group_->setExclusive(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segmentCount; ++i) {
        auto* button = new Segment(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
        group_->addButton(button, i);
        segments_.append(button);
    }
    // idClicked() comes from clicks and not from setChecked(), so setSelected() does not emit
    // segmentClicked().
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::segmentClicked);
}

void SegmentedControl::setLabel(int segment, const QString& label) {
    // value() gives a null pointer for an index outside the list.
    if (QToolButton* button = segments_.value(segment)) button->setText(label);
}

QString SegmentedControl::label(int segment) const {
    const QToolButton* button = segments_.value(segment);
    return button ? button->text() : QString();
}

void SegmentedControl::setLabels(const QStringList& labels) {
    // Surplus labels are ignored, and segments beyond a shorter list keep their text.
    for (int i = 0; i < segments_.size() && i < labels.size(); ++i)
        segments_[i]->setText(labels[i]);
}

bool SegmentedControl::isSelected(int segment) const {
    const QToolButton* button = segments_.value(segment);
    return button && button->isChecked();
}

void SegmentedControl::setSelected(int segment, bool selected) {
    if (QToolButton* button = segments_.value(segment)) button->setChecked(selected);
}

} // namespace vorn::widgets
