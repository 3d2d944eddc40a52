#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

namespace Ui {
class Vorn7Pitch;
}

namespace vorn::store {
class ObjectStore;
}

class QWidget;

namespace vorn::app {

// The notice of the next major version, shown once per launch until the user ticks "Don't show
// this again": it suggests the edition that fits the user's scripts, which a thread of its own
// works out from the store while the window already shows "analyzing…".
class Vorn7PitchWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString kAnalyzing = QStringLiteral("analyzing…");

    // Over the application's store; the analysis opens a context of its own on it.
    explicit Vorn7PitchWindowController(std::shared_ptr<store::ObjectStore> store,
                                        QObject* parent = nullptr);
    ~Vorn7PitchWindowController() override;

    // Unless "DontShowVorn7Notice" is set: starts the analysis, then centres the window and
    // brings it to the front.
    void showWindowIfAppropriate();
    // Whether showWindowIfAppropriate started the analysis.
    bool analysisStarted() const { return analysis_.joinable(); }

    QString suggestedVersion() const { return suggestedVersion_; }
    void setSuggestedVersion(const QString& version);

    // Opens the next version's page (the "Vorn7InfoURL" default), offered only while it is set,
    // and closes the window.
    void learnMore();
    void cancel();

    // The window; nullptr until it was first shown.
    QWidget* window() const { return window_.get(); }

signals:
    void suggestedVersionChanged(const QString& version);

private:
    void loadWindow();

    std::shared_ptr<store::ObjectStore> store_;
    QString suggestedVersion_ = kAnalyzing;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ui::Vorn7Pitch> ui_;
    std::thread analysis_;
};

} // namespace vorn::app
