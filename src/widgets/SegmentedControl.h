#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace vorn::widgets {

// A row of segments, each on or off on its own (any number may be on): the days of a week, the
// hours of half a day, the severities a log shows. A click on a segment toggles it and then
// reports it.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(int segmentCount, QWidget* parent = nullptr);

    int segmentCount() const { return int(segments_.size()); }
    void setLabel(int segment, const QString& label);
    QString label(int segment) const;
    void setLabels(const QStringList& labels);
    bool isSelected(int segment) const;
    void setSelected(int segment, bool selected);
    QToolButton* segment(int index) const { return segments_.value(index); }

signals:
    // The user toggled the segment.
    void segmentClicked(int segment);

private:
    QList<QToolButton*> segments_;
    QButtonGroup* group_;
};

} // namespace vorn::widgets
