/*
 * Drives the progress indicator through its setters and reads the result in three places: the
 * window's icon, the window's progress bar and the launcher messages on the session bus. The icon
 * is measured by counting fill-coloured pixels along one row of the track. The bus is watched by a
 * listener with a connection of its own, which writes each message down as a line of text, so that
 * the whole exchange can be compared in order.
 */
#include "widgets/WMDockProgressIndicator.h"

#include "WidgetPixels.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

const QString kUri = QStringLiteral("application://org.vorn.VornPro.desktop");
// One flat colour, so every pixel of the icon not covered by the bar is known beforehand.
const QColor kIconGreen(0, 160, 0);
// The track of the bar along the icon's bottom: x 5 to 123, y 109 to 123.
constexpr int kTrackLeft = 5, kTrackRow = 116;

// A dock listening for launcher entries on its own connection to the test's session bus.
class Dock : public QObject {
    Q_OBJECT

public:
    // A connection under its own name, apart from the default one, so that the messages really
    // pass over the bus.
    Dock()
        : bus_(QDBusConnection::connectToBus(vorn::test::TestEnvironment::sessionBusAddress(),
                                             QStringLiteral("dock"))) {
        // The empty service and path match any sender and any object. The slot is found by its
        // name at run time, so `listening` has to be checked: a failed connection would otherwise
        // only look like silence.
        listening =
            bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), this, SLOT(update(QDBusMessage)));
    }
    // Frees the name for the next Dock; the connection itself closes when `bus_`, the last handle
    // here, is destroyed after this body.
    ~Dock() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    bool listening = false;
    QStringList heard;

public slots:
    void update(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        QVariantMap entry;
        // The signature is checked before the arguments are touched. With any other one `entry`
        // stays empty, both values below are invalid variants, and the message is noted as foreign
        // without reading args[0].
        if (message.signature() == QLatin1String("sa{sv}"))
            qvariant_cast<QDBusArgument>(args[1]) >> entry;
        const QVariant progress = entry.value(QStringLiteral("progress"));
        const QVariant visible = entry.value(QStringLiteral("progress-visible"));
        // Docks read the progress only as a double and the visibility only as a boolean.
        if (progress.typeId() != QMetaType::Double || visible.typeId() != QMetaType::Bool) {
            heard << QStringLiteral("not a launcher entry: ") + message.signature();
            return;
        }
        heard << QStringLiteral("%1 %2 %3")
                     .arg(args[0].toString())
                     .arg(progress.toDouble())
                     .arg(visible.toBool() ? QLatin1String("shown") : QLatin1String("hidden"));
    }

private:
    QDBusConnection bus_;
};

// The run queue's window: its bar, and the indicator that feeds it.
struct DockProgressTest : ::testing::Test {
    // The window owns the bar. The indicator is declared last and so destroyed first, while the
    // bar it was given still exists.
    QWidget window;
    QProgressBar* bar = new QProgressBar(&window);
    WMDockProgressIndicator indicator;

    void SetUp() override {
        QPixmap icon(128, 128);
        icon.fill(kIconGreen);
        QApplication::setWindowIcon(QIcon(icon));
        QPalette colors = bar->palette();
        // The fill takes the bar's Highlight colour; this red differs clearly from the icon's
        // green and is what filledWidth() counts.
        colors.setColor(QPalette::Highlight, QColor(200, 40, 40));
        bar->setPalette(colors);
        indicator.setProgressBar(bar);
    }
    // How much of the track the fill covers in the window's icon, in pixels.
    int filledWidth() const {
        // Row 116 is the middle of the track, away from its upper and lower edges.
        const QImage icon = window.windowIcon().pixmap(128, 128).toImage();
        return countPixels(icon, QRect(0, kTrackRow, 128, 1), QColor(200, 40, 40));
    }
};

} // namespace

TEST_F(DockProgressTest, FillsItsShareOfTheTrackAndNoMore) {
    // The width is the share of 118 pixels: 250 of 1000 gives 29.5, and the tolerance of 1 accepts
    // either rounding. Values outside the range are held to its ends, and a range without width
    // counts as 0. QProgressBar counts in int, so 2e12 of 8e12 has to reach it scaled down.
    const struct {
        double min, max, value;
        int width;   // of 118
        int percent; // what the window's bar says
    } cases[] = {
        {0, 100, 0, 0, 0},       {0, 100, 50, 59, 50},
        {0, 100, 100, 118, 100}, {0, 1000, 250, 29, 25}, // 29.5
        {0, 0, 0, 0, 0},                                 // a cancelled run's total of 0
        {5, 5, 7, 0, 0},         {0, 100, 150, 118, 100},
        {0, 100, -20, 0, 0},     {0, 8e12, 2e12, 29, 25}, // beyond what the bar counts in
    };
    // One indicator goes through all the cases, so each setter acts on what the last case left.
    // Going from 0, 0 to 5, 5 the minimum stands above the maximum for a moment.
    for (const auto& c : cases) {
        indicator.setMinValue(c.min);
        indicator.setMaxValue(c.max);
        indicator.setDoubleValue(c.value);
        EXPECT_NEAR(filledWidth(), c.width, 1) << c.min << " " << c.max << " " << c.value;
        const QImage icon = window.windowIcon().pixmap(128, 128).toImage();
        // x 122 is the last pixel of the track, so it has the fill's colour only when the track is
        // full and otherwise still shows the bar's Base.
        EXPECT_TRUE(
            near(icon.pixelColor(kTrackLeft + 117, kTrackRow),
                 c.width >= 118 ? QColor(200, 40, 40) : bar->palette().color(QPalette::Base)));
        EXPECT_EQ(icon.pixelColor(64, 40), kIconGreen) << "the application's icon above the bar";

        // QProgressBar shows its busy animation when both ends are 0. The strict comparison also
        // means the division below has a divisor above zero.
        EXPECT_LT(bar->minimum(), bar->maximum()) << "never busy for want of a range";
        const double share =
            double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
        EXPECT_NEAR(share * 100, c.percent, 0.5) << c.min << " " << c.max << " " << c.value;
    }
}

TEST_F(DockProgressTest, HiddenShowsThePlainIconButStillFeedsTheBar) {
    indicator.setMaxValue(100);
    indicator.setDoubleValue(40);
    // 40 % of 118 is 47.2. This shows that there was a fill to take away before hiding is tested.
    ASSERT_NEAR(filledWidth(), 47, 1);

    indicator.setHidden(true);
    indicator.setDoubleValue(80);
    EXPECT_EQ(bar->value(), 80);
    EXPECT_EQ(filledWidth(), 0);
    // Equal cache keys mean the window shows the application's very icon, not a redrawn copy that
    // merely looks the same.
    EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    const QImage plain = indicator.iconImage();
    EXPECT_EQ(countPixels(plain, plain.rect(), kIconGreen), 128 * 128);

    indicator.setHidden(false);
    // 80 % of 118 is 94.4: the value set while hidden appears at once, without another call to
    // setDoubleValue().
    EXPECT_NEAR(filledWidth(), 94, 1);
}

TEST_F(DockProgressTest, IsPublishedToTheLauncherOnTheSessionBus) {
    // Has to listen before the first setter is called, since the bus does not keep signals for
    // those who connect later.
    Dock dock;
    ASSERT_TRUE(dock.listening);
    indicator.setLauncherUri(kUri);
    // The value is still 0, so the share stays 0 and no message is due: `expected` has a single
    // entry before 0.25, the one for the launcher URI.
    indicator.setMaxValue(200);
    indicator.setDoubleValue(50);
    indicator.setMinValue(0); // no change of progress: nothing to say
    indicator.setDoubleValue(200);
    indicator.setMaxValue(0); // a range without width: 0
    indicator.setHidden(true);

    const QStringList expected = {
        kUri + QStringLiteral(" 0 shown"), kUri + QStringLiteral(" 0.25 shown"),
        kUri + QStringLiteral(" 1 shown"), kUri + QStringLiteral(" 0 shown"),
        kUri + QStringLiteral(" 0 hidden")};
    // The signals arrive through the event loop, which qWaitFor() keeps running until five have
    // been heard or ten seconds have passed. The comparison after it checks their order too, so a
    // needless message in between would shift the list and fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock.heard.size() >= expected.size(); }, 10000));
    EXPECT_EQ(dock.heard, expected);
}

#include "DockProgressTest.moc"
