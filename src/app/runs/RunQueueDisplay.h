#pragma once

#include <QPointer>
#include <QString>

class QLabel;

namespace vorn::widgets {
class WMDockProgressIndicator;
}

namespace vorn::app {

struct EngineReading;

// Where the run queue shows the engine of the selected script: the status line (what the engine
// does), the item line (the item it works on) and the progress bar, whose progress also goes to
// the window icon and the desktop's launcher. Any of the three may be missing.
class RunQueueDisplay {
public:
    void setStatusLine(QLabel* line);
    void setItemLine(QLabel* line);
    // Hides the bar.
    void setProgressIndicator(widgets::WMDockProgressIndicator* indicator);

    // The text of a current-action code of an engine.
    static QString currentActionText(int code);

    void showStatus(const QString& text);
    void showItem(const QString& text);
    // Nothing to show: "Idle", no item, the bar empty and hidden.
    void showIdle();
    // A canceled entry whose engine hasn't stopped yet.
    void showCanceling();
    // The engine's reading, its end states in words.
    void showReading(const EngineReading& reading);
    // A run that ended with its engine: "Run failed" and the bar emptied.
    void showFailed();

private:
    void setBarHidden(bool hidden);
    void setBarDeterminate(bool determinate);
    void setBarValue(double value);

    QPointer<QLabel> statusLine_;
    QPointer<QLabel> itemLine_;
    QPointer<widgets::WMDockProgressIndicator> progress_;
};

} // namespace vorn::app
