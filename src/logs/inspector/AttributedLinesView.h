#pragma once

#include "app/base/AttributedText.h"

#include <QList>
#include <QWidget>

namespace vorn::logs {

// Lines of text with pictures among them, one below the other: the inspector's header. A line of
// text alone that is too wide wraps onto further lines, so that a date or a reason is read
// whole; a line with pictures gives way in the middle of its longest text.
class AttributedLinesView : public QWidget {
    Q_OBJECT
public:
    explicit AttributedLinesView(QWidget* parent = nullptr);

    void setLines(const QList<app::AttributedText>& lines);
    const QList<app::AttributedText>& lines() const { return lines_; }
    // The lines' text, pictures left out, one line each.
    QString plainText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height the line takes in that width; wrapped tells whether it is drawn wrapped.
    int lineHeight(const app::AttributedText& line, int width, bool* wrapped = nullptr) const;

    QList<app::AttributedText> lines_;
};

} // namespace vorn::logs
