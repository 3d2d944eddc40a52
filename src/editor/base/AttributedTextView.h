#pragma once

#include "app/base/AttributedText.h"

#include <QWidget>

namespace vorn::editor {

// One line of text with pictures (a root's description), drawn left-aligned and vertically
// centred; its middle gives way when it doesn't fit.
class AttributedTextView : public QWidget {
    Q_OBJECT
public:
    explicit AttributedTextView(QWidget* parent = nullptr);

    void setText(const app::AttributedText& text);
    const app::AttributedText& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    app::AttributedText text_;
};

} // namespace vorn::editor
