#pragma once

#include "app/base/AttributedText.h"

#include <QList>
#include <QWidget>

namespace vorn::logs {

// Lines of text with pictures among them, one below the other, each cut at its end when too
// wide: the inspector's header.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineHeight(const app::AttributedText& line) const;

    QList<app::AttributedText> lines_;
};

} // namespace vorn::logs
