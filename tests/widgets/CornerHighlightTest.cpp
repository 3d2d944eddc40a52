/*
 * Tests the corner highlight mostly by single pixels of its 200 x 100 image: one sample point each
 * for the band, the strip, the glow and the box. Where a colour depends on shading, a second view
 * with the accent off is drawn at the same size and the same pixel of both is compared. The
 * rounded path is checked on its own by asking which points it contains, and the label's size is
 * read from the view's font as the view is made shorter.
 */
#include "widgets/CornerHighlightView.h"
#include "widgets/HighlightHost.h"
#include "widgets/RoundedRectPath.h"

#include "WidgetPixels.h"

#include <QFontMetricsF>
#include <QSet>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

// The root well, as far as the highlight asks it anything.
class StubWell : public QWidget, public HighlightHost {
public:
    explicit StubWell(bool enabled) : enabled_(enabled) {}
    bool isHostEnabled() const override { return enabled_; }

private:
    bool enabled_;
};

// Blue as the accent is: hue near 0.6, clearly saturated.
bool isAccentBlue(const QColor& color) {
    // Hues from 0.57 to 0.63 pass. A grey has no hue, which Qt reports as -1, so it fails here
    // whatever its brightness.
    return std::abs(color.hsvHueF() - 0.6) < 0.03 && color.hsvSaturationF() > 0.45;
}

// A 200 x 100 well: the accent band runs down the left 14 pixels, its strip along the bottom 14.
constexpr QPoint kInBand(8, 10);
// Well to the right of the 14 pixel band, so that the strip alone can colour it: the strip covers
// y 86 to 99.
constexpr QPoint kInStrip(120, 92);
constexpr QPoint kInGlow(120, 3);
// Away from band, strip and glow, so it must look the same whatever the properties say.
constexpr QPoint kInBox(120, 50);

} // namespace

TEST(CornerHighlightPaths, ARadiusBeyondHalfTheShorterSideGivesCircularEnds) {
    // A 10 x 40 rectangle with radius 8 gets semicircular ends of radius 5; without the clamp
    // the corners would be 5 x 8 ellipses, which leave out the points marked below.
    const QPainterPath path = roundedRectPath(QRectF(5, 5, 10, 40), 8);
    EXPECT_EQ(path.boundingRect(), QRectF(5, 5, 10, 40));
    // For (5.3, 9) the circle around (10, 10) gives 4.7² + 1² = 23.09, below 5² = 25, so the point
    // is inside. The 5 x 8 ellipse around (10, 13) gives 0.94² + 0.5² = 1.13, above 1, so it would
    // be outside.
    const struct {
        QPointF point;
        bool inside;
    } cases[] = {
        {{5.3, 9.0}, true},   // inside the circle, outside the ellipse
        {{14.7, 41.0}, true}, // the same at the other end
        {{10, 5.2}, true},     {{10, 25}, true},  {{5.5, 5.5}, false},
        {{14.5, 44.5}, false}, {{5.2, 25}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();

    // A radius that fits is kept.
    const QPainterPath wide = roundedRectPath(QRectF(0, 0, 100, 50), 5);
    // From the corner's centre (5, 5), the point (2, 2) gives 9 + 9 = 18, inside 25, and (0.5,
    // 0.5) gives 40.5, outside. Had the radius grown to half the shorter side, 25, the first point
    // would be cut off too.
    EXPECT_TRUE(wide.contains(QPointF(2, 2)));
    EXPECT_FALSE(wide.contains(QPointF(0.5, 0.5)));
}

TEST(CornerHighlight, TheAccentIsFlatWhenItsWellIsDisabled) {
    const struct {
        const char* parent;
        std::unique_ptr<QWidget> well;
        bool blue;
    } cases[] = {
        {"a plain widget", std::make_unique<QWidget>(), true},
        {"an enabled well", std::make_unique<StubWell>(true), true},
        {"a disabled well", std::make_unique<StubWell>(false), false},
    };
    for (const auto& c : cases) {
        // Owned by the well, which goes with the table of cases. The pointer passed is a plain
        // QWidget in all three cases, so whether the parent is a host can only be found out from
        // the object at run time.
        auto* view = new CornerHighlightView(c.well.get());
        view->resize(200, 100);
        const QImage image = renderWidget(*view);
        for (QPoint at : {kInBand, kInStrip}) {
            const QColor color = image.pixelColor(at);
            if (c.blue) {
                EXPECT_TRUE(isAccentBlue(color)) << c.parent << ": " << color.name().toStdString();
            } else {
                // Both sample points must give the palette's Dark, which shows that band and strip
                // lose the blue together and carry no shading.
                EXPECT_TRUE(near(color, view->palette().color(QPalette::Dark), 1)) << c.parent;
            }
        }
    }
}

TEST(CornerHighlight, ThePropertiesChooseBandStripLabelAndGlow) {
    // The first four columns are set, the last four expected. Unset takes away the strip but
    // leaves band and label, the label needs both the accent and a name, and the glow follows
    // `highlighted` even with the accent off.
    const struct {
        bool displayAccent;
        bool unset;
        bool highlighted;
        const char* name;
        bool band, strip, label, glow;
    } cases[] = {
        {true, false, false, "Photos", true, true, true, false},
        {true, true, false, "Photos", true, false, true, false},
        {true, false, true, "", true, true, false, true},
        {false, false, true, "Photos", false, false, false, true},
        {false, true, false, "Photos", false, false, false, false},
    };
    QWidget well;
    well.setPalette(darkPalette());
    for (const auto& c : cases) {
        CornerHighlightView view(&well);
        view.resize(200, 100);
        // Through the properties the well binds.
        view.setProperty("displayAccent", c.displayAccent);
        // For a name the class does not declare, setProperty() only adds a dynamic property and
        // the code still builds, so a renamed property shows up here as wrong pixels.
        view.setProperty("unset", c.unset);
        view.setProperty("highlighted", c.highlighted);
        view.setProperty("name", QString::fromLatin1(c.name));
        // The box's shade changes with the height, so glow and box are compared with the same
        // pixel of this twin instead of a fixed colour.
        CornerHighlightView plain(&well);
        plain.resize(200, 100);
        plain.setDisplayAccent(false);

        const QImage image = renderWidget(view);
        const QImage baseline = renderWidget(plain);
        const QString what = QStringLiteral("accent %1 unset %2 highlighted %3 name %4")
                                 .arg(c.displayAccent)
                                 .arg(c.unset)
                                 .arg(c.highlighted)
                                 .arg(QLatin1String(c.name));
        EXPECT_EQ(isAccentBlue(image.pixelColor(kInBand)), c.band) << what.toStdString();
        EXPECT_EQ(isAccentBlue(image.pixelColor(kInStrip)), c.strip) << what.toStdString();
        // Counted over the left 16 columns, because it is enough that some pixel of the label is
        // there, wherever its letters fall.
        EXPECT_EQ(countPixels(image, QRect(0, 0, 16, 100), Qt::white) > 0, c.label)
            << what.toStdString();
        EXPECT_EQ(image.pixelColor(kInGlow) != baseline.pixelColor(kInGlow), c.glow)
            << what.toStdString();
        // The box itself is shaded from Base at the top to Mid at the bottom.
        EXPECT_EQ(image.pixelColor(kInBox), baseline.pixelColor(kInBox)) << what.toStdString();
    }
    CornerHighlightView plain(&well);
    plain.resize(200, 100);
    plain.setDisplayAccent(false);
    const QImage baseline = renderWidget(plain);
    // The samples lie a few pixels inside the top and bottom edges, where the shading has already
    // moved a little from its end colours; the tolerance of 12 allows for that.
    EXPECT_TRUE(near(baseline.pixelColor(120, 3), darkPalette().color(QPalette::Base), 12));
    EXPECT_TRUE(near(baseline.pixelColor(120, 96), darkPalette().color(QPalette::Mid), 12));
}

TEST(CornerHighlight, TheLabelShrinksAPointAtATimeButNotBelowSix) {
    QWidget well;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(13); // the small size is 11
    well.setFont(font);
    CornerHighlightView view(&well);
    view.setName(QStringLiteral("Documents and Settings"));

    QSet<qreal> sizes;
    // Above any size the label can have, so the first comparison passes.
    qreal previous = 100;
    for (int height = 400; height >= 20; height -= 2) {
        view.resize(200, height);
        const QFont label = view.labelFont();
        const qreal size = label.pointSizeF();
        // The label runs along the height of the view, so the height limits its length: a view 100
        // high leaves 94 pixels.
        const qreal room = height - 2 - 4;
        EXPECT_TRUE(label.bold());
        EXPECT_LE(size, previous) << height;
        // At 6 points the label stops shrinking even if it does not fit, as in the last step,
        // where a height of 20 leaves 14 pixels. Only larger sizes must therefore fit.
        if (size > 6) {
            EXPECT_LE(QFontMetricsF(label, &view).horizontalAdvance(view.name()), room) << height;
        }
        sizes.insert(size);
        previous = size;
    }
    // The set must hold each whole size from 11 down to 6 and nothing else, so a skipped point or
    // a fraction fails. Steps of 2 pixels in height are fine enough to meet every size.
    EXPECT_EQ(sizes, (QSet<qreal>{11, 10, 9, 8, 7, 6}));
}

TEST(CornerHighlight, TheLabelReadsLightOnTheAccentWhateverTheScheme) {
    // Dark schemes may make BrightText a grey as dark as the blue under the label.
    const struct {
        const char* scheme;
        QColor brightText;
        // The colour the label must be drawn in: 0xf0 is light enough to be kept, while 0x4b and
        // black give way to white.
        QColor label;
    } cases[] = {
        {"light", QColor(Qt::white), QColor(Qt::white)},
        {"dark, a light BrightText", QColor(0xf0, 0xf0, 0xf0), QColor(0xf0, 0xf0, 0xf0)},
        {"dark, a grey BrightText", QColor(0x4b, 0x4b, 0x4b), QColor(Qt::white)},
        {"dark, a black BrightText", QColor(Qt::black), QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        QWidget well;
        QPalette palette = darkPalette();
        palette.setColor(QPalette::BrightText, c.brightText);
        well.setPalette(palette);
        CornerHighlightView view(&well);
        view.resize(200, 100);
        view.setName(QStringLiteral("Source"));
        const QImage image = renderWidget(view);
        EXPECT_GT(countPixels(image, QRect(0, 0, 16, 100), c.label), 0) << c.scheme;
        // Where white replaces BrightText, the replaced colour must not appear in the band at all.
        if (c.label != c.brightText) {
            EXPECT_EQ(countPixels(image, QRect(0, 0, 16, 100), c.brightText), 0) << c.scheme;
        }
    }
}
