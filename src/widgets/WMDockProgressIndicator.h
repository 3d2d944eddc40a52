#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

class QProgressBar;

namespace vorn::widgets {

// Stands in for a progress bar: forwards the range and value to a real QProgressBar in a window
// and shows the same progress on the desktop. Each change of value, range or visibility draws
// the bar along the bottom of the application's icon and makes that the window's icon (where
// the platform shows window icons: not on Wayland), and publishes the progress to the desktop's
// launcher with the session-bus signal "com.canonical.Unity.LauncherEntry" `Update`, which Linux
// docks read, for the application named by the launcher URI.
//
// A range of width zero, such as a cancelled run's total of 0, draws an empty bar and publishes
// 0; the fill never leaves its track.
class WMDockProgressIndicator : public QObject {
    Q_OBJECT

public:
    explicit WMDockProgressIndicator(QObject* parent = nullptr);

    void setProgressBar(QProgressBar* bar);
    QProgressBar* progressBar() const;
    // "application://<desktop-id>.desktop"; while empty the launcher hears nothing.
    void setLauncherUri(const QString& uri);
    QString launcherUri() const { return launcherUri_; }

    void setMinValue(double value);
    void setMaxValue(double value);
    void setDoubleValue(double value);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double doubleValue() const { return current_; }
    // Shows the plain icon and tells the launcher to hide its bar; the window's bar is left alone.
    void setHidden(bool hidden);
    bool isHidden() const { return hidden_; }
    // The window's bar only; the icon and the launcher keep the last range.
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return indeterminate_; }

    // The share of the range done, from 0 to 1; 0 when the range has no width.
    double fraction() const;
    // The application's icon, 128 x 128, with the bar along its bottom unless hidden.
    QImage iconImage() const;
    void updateDockTile();

private:
    void forwardToBar();
    void publishLauncherEntry();

    QPointer<QProgressBar> bar_;
    QString launcherUri_;
    double max_ = 0.0;
    double min_ = 0.0;
    double current_ = 0.0;
    bool hidden_ = false;
    bool indeterminate_ = false;
    std::optional<std::pair<double, bool>> published_; // what the launcher last heard
};

} // namespace vorn::widgets
