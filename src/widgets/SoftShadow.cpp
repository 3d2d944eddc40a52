/*
 * Turns an image's alpha into a blurred image of one colour. The alpha is copied into an array of
 * ints, and each of three passes averages it along the rows and then along the columns, which
 * together spread it in both directions. The result becomes a mask that cuts a solid fill of the
 * colour to shape.
 */
#include "widgets/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::widgets {

namespace {

// One pass of a running box average over a line of coverage values.
void boxBlurLine(std::vector<int>& line, int radius, std::vector<int>& scratch) {
    const int n = int(line.size());
    scratch.assign(line.size(), 0);
    int sum = 0;
    // The window around pixel 0. Places outside the line count as 0, so coverage fades towards the
    // edges.
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < n) ? line[i] : 0;
    for (int i = 0; i < n; ++i) {
        scratch[i] = sum / (2 * radius + 1);
        const int leaving = i - radius, entering = i + radius + 1;
        // Moves the window on by one pixel. It must subtract the values it once added, so the
        // averages go to scratch and the line stays unchanged until the end.
        if (leaving >= 0) sum -= line[leaving];
        if (entering < n) sum += line[entering];
    }
    line.swap(scratch);
}

} // namespace

QImage softShadow(const QImage& source, qreal blurRadius, const QColor& color) {
    const QImage coverage = source.convertToFormat(QImage::Format_Alpha8);
    const int w = coverage.width(), h = coverage.height();
    std::vector<int> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * w + x] = coverage.constScanLine(y)[x];

    // Three box passes of radius r each way come close to a Gaussian of spread 1.4 r, about
    // half of the blur radius, as drawn shadows spread.
    const int radius = std::max(1, int(std::lround(blurRadius * source.devicePixelRatio() / 3)));
    std::vector<int> line, scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            line.assign(alpha.begin() + std::ptrdiff_t(y) * w,
                        alpha.begin() + std::ptrdiff_t(y + 1) * w);
            boxBlurLine(line, radius, scratch);
            std::copy(line.begin(), line.end(), alpha.begin() + std::ptrdiff_t(y) * w);
        }
        // A column's values lie w apart in the array, so each is gathered into a line, blurred and
        // written back.
        for (int x = 0; x < w; ++x) {
            line.resize(std::size_t(h));
            for (int y = 0; y < h; ++y)
                line[y] = alpha[std::size_t(y) * w + x];
            boxBlurLine(line, radius, scratch);
            for (int y = 0; y < h; ++y)
                alpha[std::size_t(y) * w + x] = line[y];
        }
    }

    QImage mask(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.scanLine(y)[x] = uchar(alpha[std::size_t(y) * w + x]);
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    QPainter painter(&shadow);
    // DestinationIn multiplies the fill by the mask's alpha, so a translucent colour gives a
    // proportionally fainter shadow.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    painter.end();
    // Set only after painting: with a ratio of 2 the painter would draw the mask at twice its
    // size.
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    return shadow;
}

} // namespace vorn::widgets
