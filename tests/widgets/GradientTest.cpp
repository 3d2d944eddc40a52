/*
 * Checks gradients in two ways: by asking a GZGradient for its colours, stops and archive, and by
 * painting fills into small transparent images and reading single pixels back. The painting tests
 * go through painted(), which hands a painter to a lambda, and most then turn a pixel into a place
 * between black and white with shareAt(). Operations that can fail give an answer that tests true
 * or false and carries a refusal with a name and a reason, so an ASSERT comes before the answer is
 * dereferenced. The tests share no state, and the tables put many cases through one check.
 */
#include "widgets/GZGradient.h"
#include "widgets/GradientCoder.h"
#include "widgets/GradientPathFill.h"

#include "WidgetPixels.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using vorn::widgets::test::near;

namespace {

QColor grey(double white, double alpha = 1.0) {
    return QColor::fromRgbF(white, white, white, alpha);
}

// A fresh transparent image with the painting done.
template <typename Paint> QImage painted(QSize size, Paint paint) {
    // A QImage made from a size holds undefined pixels until it is filled. The transparent fill is
    // also what lets a test tell by alpha that a pixel was not painted.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    // Ends the painting before the image is handed back, since the painter is still alive at the
    // return.
    painter.end();
    return image;
}

// Where a black-to-white fill stands at a pixel, 0 to 1.
double shareAt(const QImage& image, QPoint at) {
    // One channel is enough because the fills measured here are grey. QColor made from a QRgb
    // ignores alpha, so an unpainted pixel reads 0.0 just like black; the shares above 0 are what
    // prove that the fill reached a place.
    return QColor(image.pixel(at)).redF();
}

// Used by two tests whose angles turn opposite ways: 90 starts at the top for fillRect and at the
// bottom for gradientFillAtAngle. Rows can't be moved from one table to the other unchanged.
struct AxisCase {
    qreal angle;
    QPoint pixel;
    double share;
};

} // namespace

TEST(Gradient, ColoursBetweenAndBeyondTheStops) {
    const GZGradient whiteToBlack = GZGradient::gradientWithBeginningColor(Qt::white, Qt::black);
    const GZGradient aqua = GZGradient::aquaSelectedGradient();
    // White to black gives 1 - 0.25 = 0.75 at a quarter. Positions outside 0 to 1 take the nearest
    // end colour. The aqua gradient has two stops at 0.5, so 0.4999 and 0.5001 land on either side
    // of the jump, and 0.5 itself belongs to the stop added first.
    const struct {
        const char* what;
        GZGradient gradient;
        float position;
        QColor color;
    } cases[] = {
        {"a quarter of the way", whiteToBlack, 0.25f, grey(0.75)},
        {"before the first stop", whiteToBlack, -1.0f, grey(1.0)},
        {"after the last stop", whiteToBlack, 2.0f, grey(0.0)},
        {"an empty gradient", GZGradient(), 0.5f, QColor::fromRgbF(0, 0, 0, 0)},
        {"just below a hard edge", aqua, 0.4999f, QColor::fromRgbF(0.42f, 0.68f, 0.90f)},
        {"on a hard edge: the stop added first", aqua, 0.5f, QColor::fromRgbF(0.42f, 0.68f, 0.90f)},
        {"just above a hard edge", aqua, 0.5001f, QColor::fromRgbF(0.64f, 0.80f, 0.94f)},
        {"alpha replaced", whiteToBlack.gradientWithAlphaComponent(0.5f), 0.5f, grey(0.5, 0.5)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(near(c.gradient.colorAtPosition(c.position), c.color, 1))
            << c.what << ": "
            << c.gradient.colorAtPosition(c.position).name(QColor::HexArgb).toStdString();
}

TEST(Gradient, StopsAreAddedInOrderAndNeverChangeAGradient) {
    const GZGradient two = GZGradient::gradientWithBeginningColor(Qt::red, Qt::blue);
    // The order is now red 0, green 0.5, yellow 0.5, blue 1, at indexes 0 to 3; the checks below
    // count on it.
    const GZGradient edge = two.addColorStop(Qt::green, 0.5f).addColorStop(Qt::yellow, 0.5f);
    const GZGradient front = edge.addColorStop(Qt::cyan, -0.5f);
    ASSERT_EQ(edge.colorStopCount(), 4);
    EXPECT_EQ(two.colorStopCount(), 2) << "adding answers a copy";
    // QColor's equality also compares the colour model, so the expected colour is brought to RGB
    // first.
    EXPECT_EQ(*edge.colorStopAtIndex(1), QColor(Qt::green).toRgb());
    EXPECT_EQ(*edge.colorStopAtIndex(2), QColor(Qt::yellow).toRgb())
        << "after the stop already there";
    EXPECT_EQ(*front.colorStopAtIndex(0), QColor(Qt::cyan).toRgb()) << "below the first: first";

    // Removing takes the first stop at a position, and fails rather than guess.
    const auto withoutGreen = edge.removeColorStopAtPosition(0.5f);
    ASSERT_TRUE(withoutGreen);
    // With green gone the stops are red, yellow, blue, so yellow has moved from index 2 to 1.
    EXPECT_EQ(*withoutGreen->colorStopAtIndex(1), QColor(Qt::yellow).toRgb());
    EXPECT_EQ(edge.colorStopCount(), 4);
    // The gradient has a colour at 0.25 but no stop there, and removal needs a stop at the
    // position.
    EXPECT_FALSE(edge.removeColorStopAtPosition(0.25f));
    // Index 4 equals the stop count, the first index that is out of range.
    EXPECT_FALSE(edge.removeColorStopAtIndex(4));
    EXPECT_FALSE(edge.removeColorStopAtIndex(-1));
    EXPECT_FALSE(edge.colorStopAtIndex(4));
    const auto withoutLast = edge.removeColorStopAtIndex(3);
    ASSERT_TRUE(withoutLast);
    EXPECT_EQ(withoutLast->colorStopCount(), 3);
    EXPECT_EQ(*withoutLast->colorStopAtIndex(2), QColor(Qt::yellow).toRgb());
}

TEST(Gradient, WhatIsOutOfRangeIsRefusedWithItsReason) {
    const GZGradient two = GZGradient::gradientWithBeginningColor(Qt::red, Qt::blue);
    const struct {
        const char* what;
        // Held by value, because the answers it is taken from are temporaries that are gone once
        // the table is built.
        GradientRefusal refusal;
        const char* reason;
    } cases[] = {
        {"an index past the last stop", two.removeColorStopAtIndex(2).refusal(),
         "-[GZGradient removeColorStopAtIndex:]: index (2) beyond bounds"},
        {"a negative index", two.removeColorStopAtIndex(-1).refusal(),
         "-[GZGradient removeColorStopAtIndex:]: index (-1) beyond bounds"},
        {"a position no stop holds", two.removeColorStopAtPosition(0.25f).refusal(),
         "-[GZGradient removeColorStopAtPosition:]: no such colorStop at position (0.250000)"},
        {"the colour past the last stop", two.colorStopAtIndex(2).refusal(),
         "-[GZGradient colorStopAtIndex:]: index (2) beyond bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.refusal.name, QStringLiteral("NSRangeException"));
        EXPECT_EQ(c.refusal.reason, QString::fromUtf8(c.reason));
    }
    // Index 1 is the last valid one of two stops. An answer that holds a value still has a refusal
    // to ask for, with an empty name.
    EXPECT_TRUE(two.removeColorStopAtIndex(1).refusal().name.isEmpty()) << "no refusal: a value";
}

TEST(Gradient, AKeyedArchiveKeepsEveryStopInOrderAndASequentialCoderIsRefused) {
    const GZGradient aqua = GZGradient::aquaSelectedGradient();
    KeyedGradientCoder archive;
    ASSERT_TRUE(aqua.encodeWithCoder(archive));
    const QVariantMap& members = archive.members();
    EXPECT_EQ(members.value(QStringLiteral("GZGradientElementCount")).toInt(), 4);
    EXPECT_EQ(members.size(), 4 * 5 + 1) << "five values without a key per stop, then the count";
    // The second stop: (0.42, 0.68, 0.90) at 0.5, after the first stop's five values.
    EXPECT_NEAR(members.value(QStringLiteral("$5")).toDouble(), 0.42, 0.002);
    // Keys count on from $0, five to a stop, so the stop at index 1 holds $5 to $9: its red first
    // (5 x 1 + 0) and its position last (5 x 1 + 4).
    EXPECT_NEAR(members.value(QStringLiteral("$9")).toDouble(), 0.5, 1e-6);

    // Built from the members alone, so decoding can't lean on anything the writing coder still
    // holds.
    KeyedGradientCoder reading(members);
    const GradientAnswer<GZGradient> read = GZGradient::initWithCoder(reading);
    ASSERT_TRUE(read) << read.refusal().reason.toStdString();
    ASSERT_EQ(read->colorStopCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*read->colorStopAtIndex(i), *aqua.colorStopAtIndex(i)) << "stop " << i;
    // Swapping the two stops at 0.5 would change the colour found there, so this catches a lost
    // order through the colour lookup as well.
    EXPECT_TRUE(near(read->colorAtPosition(0.5f), aqua.colorAtPosition(0.5f), 0))
        << "two stops at one place keep their order";

    // A coder that is not keyed gets nothing written, and gives nothing back.
    QByteArray bytes;
    // The buffer works on `bytes` itself, so whatever gets through the stream shows up in the
    // isEmpty() check. It is open both ways because the same coder is used for encoding and then
    // for decoding.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    QDataStream stream(&buffer);
    SequentialGradientCoder sequential(stream);
    const GradientAnswer<bool> refused = aqua.encodeWithCoder(sequential);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.refusal().name, QStringLiteral("NSInvalidArchiveOperationException"));
    EXPECT_EQ(refused.refusal().reason, QStringLiteral("Only supports NSKeyedArchiver coders"));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(GZGradient::initWithCoder(sequential).refusal().reason,
              QStringLiteral("Only supports NSKeyedArchiver coders"));
}

TEST(Gradient, ADamagedArchiveIsRefusedRatherThanReadPastItsStops) {
    KeyedGradientCoder two;
    ASSERT_TRUE(GZGradient::gradientWithBeginningColor(Qt::white, Qt::black).encodeWithCoder(two));
    // Starts from a fresh copy of the intact archive, so a case has just one thing wrong. An
    // invalid QVariant stands for removing the key.
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap members = two.members();
        if (value.isValid())
            members.insert(key, value);
        else
            members.remove(key);
        return members;
    };
    // The intact archive has a count of 2 and the values $0 to $9. A count of 3 would need $10 to
    // $14, and 2'000'000'000 fits an int while five times that does not. $7 lies inside the second
    // stop, and $9 is its position.
    const struct {
        const char* what;
        QVariantMap members;
    } cases[] = {
        {"a count above the stops archived", with(QStringLiteral("GZGradientElementCount"), 3)},
        {"a huge count", with(QStringLiteral("GZGradientElementCount"), 2'000'000'000)},
        {"a negative count", with(QStringLiteral("GZGradientElementCount"), -1)},
        {"no count", with(QStringLiteral("GZGradientElementCount"), QVariant())},
        {"a value that is no number", with(QStringLiteral("$7"), QStringLiteral("grey"))},
        {"a value missing", with(QStringLiteral("$9"), QVariant())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyedGradientCoder reading(c.members);
        const GradientAnswer<GZGradient> read = GZGradient::initWithCoder(reading);
        EXPECT_FALSE(read);
        EXPECT_EQ(read.refusal().name, QStringLiteral("NSInvalidUnarchiveOperationException"));
    }
}

TEST(Gradient, AFillRunsAlongItsAngleFromEdgeToEdge) {
    // y grows downwards: 90 starts at the top. At 45 the axis spans the rectangle's extent in
    // that direction, (100 + 20) x cos 45, so the top-right corner is at 0.83 and not at the
    // 0.78 a diagonal-long axis would give.
    const GZGradient blackToWhite = GZGradient::gradientWithBeginningColor(Qt::black, Qt::white);
    // At 45 the share of a pixel is its centre's x + y over 120: (99, 0) gives (99.5 + 0.5) / 120
    // = 0.833 and (0, 19) gives (0.5 + 19.5) / 120 = 0.167. 450 is a full turn past 90 and must
    // match it.
    const AxisCase cases[] = {
        {0, {0, 10}, 0.0},    {0, {50, 10}, 0.5},   {0, {99, 10}, 1.0},   {90, {50, 0}, 0.0},
        {90, {50, 10}, 0.5},  {90, {50, 19}, 1.0},  {450, {50, 0}, 0.0},  {450, {50, 10}, 0.5},
        {450, {50, 19}, 1.0}, {-90, {50, 19}, 0.0}, {-90, {50, 10}, 0.5}, {-90, {50, 0}, 1.0},
        {180, {99, 10}, 0.0}, {180, {0, 10}, 1.0},  {45, {0, 0}, 0.0},    {45, {99, 19}, 1.0},
        {45, {99, 0}, 0.833}, {45, {0, 19}, 0.167},
    };
    for (const auto& c : cases) {
        const QImage image = painted(QSize(100, 20), [&](QPainter& p) {
            blackToWhite.fillRect(p, QRectF(0, 0, 100, 20), c.angle);
        });
        // Colours are sampled at pixel centres: the top row of 20 stands at 0.5 / 20 = 0.025, not
        // 0, which the tolerance has to let through.
        EXPECT_NEAR(shareAt(image, c.pixel), c.share, 0.03)
            << c.angle << " degrees at " << c.pixel.x() << "," << c.pixel.y();
    }
}

TEST(Gradient, TwoStopsAtOnePositionBothShowInTheFill) {
    // QGradient keeps one stop per position; the fill must still turn from blue to green there.
    const GZGradient edge = GZGradient()
                                .addColorStop(Qt::red, 0)
                                .addColorStop(Qt::blue, 0.5f)
                                .addColorStop(Qt::green, 0.5f)
                                .addColorStop(Qt::yellow, 1);
    const QImage image =
        painted(QSize(100, 4), [&](QPainter& p) { edge.fillRect(p, QRectF(0, 0, 100, 4), 0); });
    EXPECT_TRUE(near(image.pixelColor(0, 2), Qt::red, 8));
    // Pixels 49 and 50 have their centres at 0.495 and 0.505, just either side of the shared
    // position. If one stop replaced the other, one of the two colours would be missing here.
    EXPECT_TRUE(near(image.pixelColor(49, 2), Qt::blue, 12));
    EXPECT_TRUE(near(image.pixelColor(50, 2), Qt::green, 12));
    EXPECT_TRUE(near(image.pixelColor(99, 2), Qt::yellow, 8));

    // Stops piled up at the end keep their order too.
    const GZGradient end =
        GZGradient::gradientWithBeginningColor(Qt::black, Qt::red).addColorStop(Qt::blue, 1);
    const QImage last =
        painted(QSize(100, 4), [&](QPainter& p) { end.fillRect(p, QRectF(0, 0, 100, 4), 0); });
    // The centre of pixel 98 is at 0.985, nearly full red. Blue begins at 1, so any blue here
    // would mean that the last stop had been mixed into the run before it.
    EXPECT_GT(last.pixelColor(98, 2).red(), 230);
    EXPECT_EQ(last.pixelColor(98, 2).blue(), 0);
}

TEST(Gradient, ARadialFillGrowsFromTheCentreAndKeepsTheLastColourBeyond) {
    const GZGradient blackToWhite = GZGradient::gradientWithBeginningColor(Qt::black, Qt::white);
    // The radius is half the longer side, and the shape is a circle: an ellipse fitted to the
    // rectangle would already give 1.0 at the top edge. The corner is about 55.9 from the centre,
    // beyond the 50.
    const QImage image = painted(QSize(100, 50), [&](QPainter& p) {
        blackToWhite.radialFillRect(p, QRectF(0, 0, 100, 50));
    });
    EXPECT_NEAR(shareAt(image, {50, 25}), 0.0, 0.03);
    EXPECT_NEAR(shareAt(image, {50, 0}), 0.5, 0.03); // 25 of a radius of 50
    EXPECT_NEAR(shareAt(image, {0, 0}), 1.0, 0.03);  // past the radius
}

TEST(GradientPathFill, AFillRunsAlongItsAngleAsOnPaper) {
    // Angles count counter-clockwise with y upwards: 90 rises from the bottom, -90 and 270
    // fall from the top, 450 is 90 again, 30 leans up to the right.
    const QRectF box(10, 10, 100, 40);
    QPainterPath path;
    path.addRect(box);
    const AxisCase cases[] = {
        {0, {10, 30}, 0.0},    {0, {109, 30}, 1.0},  {90, {60, 49}, 0.0},  {90, {60, 30}, 0.5},
        {90, {60, 10}, 1.0},   {450, {60, 49}, 0.0}, {450, {60, 10}, 1.0}, {-90, {60, 10}, 0.0},
        {-90, {60, 30}, 0.5},  {-90, {60, 49}, 1.0}, {270, {60, 10}, 0.0}, {270, {60, 49}, 1.0},
        {180, {109, 30}, 0.0}, {180, {10, 30}, 1.0}, {30, {10, 49}, 0.0},  {30, {109, 10}, 1.0},
    };
    for (const auto& c : cases) {
        const QImage image = painted(QSize(120, 60), [&](QPainter& p) {
            gradientFillAtAngle(p, path, c.angle, Qt::black, Qt::white);
        });
        EXPECT_NEAR(shareAt(image, c.pixel), c.share, 0.03)
            << c.angle << " degrees at " << c.pixel.x() << "," << c.pixel.y();
        // Alpha is tested because shareAt() would read 0.0 here for black paint too.
        EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0) << "outside the path";
    }
}

TEST(GradientPathFill, BetweenPointsTheEndColoursExtendPastThePoints) {
    QPainterPath path;
    path.addRect(0, 0, 100, 10);
    const QImage image = painted(QSize(100, 10), [&](QPainter& p) {
        gradientFillWithStartPoint(p, path, {40, 5}, {60, 5}, Qt::black, Qt::white);
    });
    EXPECT_NEAR(shareAt(image, {5, 5}), 0.0, 0.03);
    // The points are 20 pixels apart, so one pixel is a step of 0.05 and the centre of pixel 50
    // stands at 10.5 / 20 = 0.525; hence the wider tolerance.
    EXPECT_NEAR(shareAt(image, {50, 5}), 0.5, 0.06);
    EXPECT_NEAR(shareAt(image, {95, 5}), 1.0, 0.03);
}
