#pragma once

#include "widgets/GradientAnswer.h"

#include <QColor>
#include <QGradientStops>
#include <QLineF>
#include <QList>
#include <QRectF>

#include <optional>

class QPainter;

namespace vorn::widgets {

class GradientCoder;

// A colour gradient made of stops (a colour at a place from 0 to 1), interpolated linearly
// between neighbouring stops. An immutable value: adding or removing a stop answers a new
// gradient. Before the first stop the first colour holds, after the last the last; two stops at
// one place make a hard edge, and exactly there the one added first gives the colour. An empty
// gradient is transparent black everywhere.
class GZGradient {
public:
    GZGradient() = default;

    static GZGradient gradientWithBeginningColor(const QColor& beginning, const QColor& ending);
    static GZGradient aquaSelectedGradient();
    static GZGradient aquaNormalGradient();
    static GZGradient aquaPressedGradient();
    static GZGradient unifiedSelectedGradient();
    static GZGradient unifiedNormalGradient();
    static GZGradient unifiedPressedGradient();
    static GZGradient unifiedDarkGradient();

    // The same stops, every alpha replaced.
    GZGradient gradientWithAlphaComponent(float alpha) const;
    // A copy with the colour placed after every stop at the same or a lower position.
    GZGradient addColorStop(const QColor& color, float position) const;
    // A range refusal when there is no stop at that index.
    GradientAnswer<GZGradient> removeColorStopAtIndex(int index) const;
    // Without the first stop at exactly that position; a range refusal when no stop is there.
    GradientAnswer<GZGradient> removeColorStopAtPosition(float position) const;
    // A range refusal when there is no stop at that index.
    GradientAnswer<QColor> colorStopAtIndex(int index) const;
    int colorStopCount() const { return int(stops_.size()); }
    QColor colorAtPosition(float position) const;

    // Fills the rectangle along an axis through its centre at `angle` degrees, clockwise from
    // the x axis as the painter's y grows downwards (90: the first stop along the top edge). The
    // axis spans the rectangle's extent in that direction, so the first stop touches one corner
    // or side and the last stop the opposite one.
    void fillRect(QPainter& painter, const QRectF& rect, qreal angle) const;
    // Fills the rectangle from its centre out to half its longer side, extended both ways.
    void radialFillRect(QPainter& painter, const QRectF& rect) const;
    void drawSwatchInRect(QPainter& painter, const QRectF& rect) const;

    // Keyed archives only: each stop's red, green, blue, alpha and position as five values
    // without a key, in order, then the number of stops under "GZGradientElementCount". A coder
    // that is not keyed is refused and given nothing.
    GradientAnswer<bool> encodeWithCoder(GradientCoder& coder) const;
    // The count first, then that many groups of five values, each group added as a stop. An
    // archive holding fewer stops than its count says, or a negative count, is refused.
    static GradientAnswer<GZGradient> initWithCoder(GradientCoder& coder);

    // The axis fillRect uses, from the first stop to the last.
    static QLineF axisForRect(const QRectF& rect, qreal angle);
    // The stops as a QGradient takes them, over 0 to 1 with every stop kept: QGradient replaces
    // a stop at a position it already holds, so a later stop there moves by the smallest step.
    QGradientStops qtStops() const;

private:
    struct Stop {
        float red = 0, green = 0, blue = 0, alpha = 0;
        float position = 0;
    };
    static Stop stopFor(const QColor& color, float position);
    // Places the stop after every stop at the same or a lower position.
    void addStop(const Stop& stop);
    static QColor colorOf(const Stop& stop);
    static GZGradient grey(float first, float last);

    QList<Stop> stops_; // ascending by position, equal positions in the order added
};

} // namespace vorn::widgets
