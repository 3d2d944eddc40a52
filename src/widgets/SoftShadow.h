#pragma once

#include <QColor>
#include <QImage>

namespace vorn::widgets {

// The shadow of what `source` draws: its coverage, blurred by about `blurRadius` pixels and
// filled with `color`. Same size as the source; whatever the blur spreads past the edges is lost,
// so leave a margin.
QImage softShadow(const QImage& source, qreal blurRadius, const QColor& color);

} // namespace vorn::widgets
