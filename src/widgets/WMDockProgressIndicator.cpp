/*
 * Holds a range, a value and two flags, and pushes them to a QProgressBar, a window icon and a
 * session-bus signal. The setters store their value and then call forwardToBar(), updateDockTile()
 * or both; updateDockTile() publishes to the launcher before it draws the icon. The icon and the
 * launcher share fraction(), while the bar gets the range itself, fitted to int. The state lives
 * here, so a bar can be set later or not at all.
 */
#include "widgets/WMDockProgressIndicator.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vorn::widgets {

namespace {

constexpr int kIconSize = 128;
// The bar along the icon's bottom edge, and its track inside the outline.
const QRectF kBarRect(4, kIconSize - 4 - 16, 120, 16);
// Built from kBarRect, so it has to stay below it: (4, 108, 120, 16) gives (5, 109, 118, 14).
const QRectF kTrackRect = kBarRect.adjusted(1, 1, -1, -1);

bool platformShowsWindowIcons() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

WMDockProgressIndicator::WMDockProgressIndicator(QObject* parent) : QObject(parent) {}

void WMDockProgressIndicator::setProgressBar(QProgressBar* bar) {
    // The bar is not owned, and the QPointer turns null if it is destroyed. A new bar gets the
    // current state at once, but the icon waits for the next updateDockTile().
    bar_ = bar;
    forwardToBar();
}

QProgressBar* WMDockProgressIndicator::progressBar() const {
    return bar_;
}

void WMDockProgressIndicator::setLauncherUri(const QString& uri) {
    launcherUri_ = uri;
    // Forgetting what was published lets the next update go out under the new URI even if the
    // progress is the same. Nothing is sent here.
    published_.reset();
}

void WMDockProgressIndicator::setMinValue(double value) {
    min_ = value;
    forwardToBar();
    updateDockTile();
}

void WMDockProgressIndicator::setMaxValue(double value) {
    max_ = value;
    forwardToBar();
    updateDockTile();
}

void WMDockProgressIndicator::setDoubleValue(double value) {
    current_ = value;
    forwardToBar();
    updateDockTile();
}

void WMDockProgressIndicator::setHidden(bool hidden) {
    hidden_ = hidden;
    updateDockTile();
}

void WMDockProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    // On leaving the busy state this also gives the bar back its range and value.
    forwardToBar();
}

double WMDockProgressIndicator::fraction() const {
    const double share = (current_ - min_) / (max_ - min_);
    // A range without width divides by zero, giving infinity or NaN. This has to be caught before
    // the clamp, which would pass NaN through.
    if (!std::isfinite(share)) return 0.0;
    return std::clamp(share, 0.0, 1.0);
}

void WMDockProgressIndicator::forwardToBar() {
    if (!bar_) return;
    if (indeterminate_) {
        bar_->setRange(0, 0);
        return;
    }
    // The bar counts in int: byte totals beyond that are scaled down together.
    const double largest = std::max(std::abs(min_), std::abs(max_));
    // A maximum of 4294967294 is twice INT_MAX, so the scale is 2: the bar's maximum becomes
    // 2147483647, and a value of 1000 becomes 500.
    const double scale = largest > INT_MAX ? largest / INT_MAX : 1.0;
    const int low = int(std::lround(std::min(min_, max_) / scale));
    const int high = int(std::lround(std::max(min_, max_) / scale));
    const double value = std::isfinite(current_)
                             ? std::clamp(current_ / scale, double(low), double(high))
                             : double(low);
    // A range of (0, 0) would make the bar busy: a range without width draws it empty instead.
    bar_->setRange(low, high > low ? high : low + 1);
    // The range is set first, because a QProgressBar ignores a value outside its range.
    bar_->setValue(high > low ? int(std::lround(value)) : low);
}

QImage WMDockProgressIndicator::iconImage() const {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Starts from the application's icon, not the window's, which may already carry a bar from an
    // earlier update.
    QGuiApplication::windowIcon().paint(&painter, image.rect());
    if (hidden_) return image;

    const QPalette colors = bar_ ? bar_->palette() : QGuiApplication::palette();
    painter.fillRect(kBarRect, colors.color(QPalette::Base));
    painter.setPen(QPen(colors.color(QPalette::WindowText), 1.0));
    // The inset of half a pixel centres the 1-wide pen on the bar's outermost pixels, leaving the
    // track inside free for the fill.
    painter.drawRect(kBarRect.adjusted(0.5, 0.5, -0.5, -0.5));
    QRectF fill = kTrackRect;
    // A quarter done fills 29.5 of the track's 118.
    fill.setWidth(kTrackRect.width() * fraction());
    painter.fillRect(fill, colors.color(QPalette::Highlight));
    return image;
}

void WMDockProgressIndicator::updateDockTile() {
    // Comes before the early return, so the launcher is told even without a bar or where window
    // icons aren't shown.
    publishLauncherEntry();
    if (!bar_ || !platformShowsWindowIcons()) return;
    bar_->window()->setWindowIcon(hidden_ ? QGuiApplication::windowIcon()
                                          : QIcon(QPixmap::fromImage(iconImage())));
}

void WMDockProgressIndicator::publishLauncherEntry() {
    if (launcherUri_.isEmpty()) return;
    const std::pair<double, bool> progress(fraction(), !hidden_);
    // Skips a signal that would repeat the last one, as when values below the minimum all clamp to
    // 0. A change in visibility alone still goes out.
    if (published_ == progress) return;
    published_ = progress;
    // The fixed seed 0 makes the hash, and so the object path, the same at each update for one
    // URI.
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(launcherUri_, 0)),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << launcherUri_
           << QVariantMap{{QStringLiteral("progress"), progress.first},
                          {QStringLiteral("progress-visible"), progress.second}};
    // A session without a bus or a dock has no one to tell.
    QDBusConnection::sessionBus().send(update);
}

} // namespace vorn::widgets
