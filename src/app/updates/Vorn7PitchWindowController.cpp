/*
 * Puts up a window that recommends an edition and fills in the recommendation once it is known.
 * showWindowIfAppropriate starts a thread that reads the store through analyse, then builds and
 * shows the window without waiting for it. The answer comes back as a queued call to
 * setSuggestedVersion, so the thread itself touches neither the labels nor suggestedVersion_. The
 * checkbox writes the setting that showWindowIfAppropriate reads before doing anything else.
 */
#include "app/updates/Vorn7PitchWindowController.h"

#include "ui_Vorn7Pitch.h"

#include "app/base/AppDefaults.h"
#include "app/base/BrowserOpening.h"
#include "app/base/StandardKeys.h"
#include "app/base/WindowPlacement.h"
#include "app/updates/SuggestedEdition.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <QUrl>

#include <optional>

namespace vorn::app {

namespace {

// Works out the suggestion through a context of its own: the main context is never touched off
// the main thread.
std::optional<QString> analyse(const std::shared_ptr<store::ObjectStore>& store) {
    auto context = store::ObjectContext::create(store);
    if (!context) {
        logMessage(QStringLiteral("Couldn't read the scripts to suggest an edition: %1")
                       .arg(context.error().toString()));
        return std::nullopt;
    }
    const Result<QString> edition = suggestedEdition(**context);
    if (!edition) {
        logMessage(QStringLiteral("Couldn't read the scripts to suggest an edition: %1")
                       .arg(edition.error().toString()));
        return std::nullopt;
    }
    return edition.value();
}

// The product page "Learn More" opens; none when no address the browser may open is set.
std::optional<QUrl> productPage() {
    const QUrl address(
        UserDefaults::standard().stringValue(defaultsKey::kNextVersionURL).trimmed());
    // Both the button's visibility and learnMore go through this check, so an address that fails
    // it is neither offered nor opened.
    if (!isOpenableInBrowser(address)) return std::nullopt;
    return address;
}

} // namespace

Vorn7PitchWindowController::Vorn7PitchWindowController(std::shared_ptr<store::ObjectStore> store,
                                                       QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    UserDefaults::standard().registerDefaults(
        {{defaultsKey::kDontShowVorn7Notice, QStringLiteral("NO")}});
}

// The thread's lambda holds a plain pointer to this object, so the destructor waits for it to end.
// A std::thread destroyed while still joinable would also terminate the program.
Vorn7PitchWindowController::~Vorn7PitchWindowController() {
    // The analysis only reads and ends by itself; its answer is dropped with this object.
    if (analysis_.joinable()) analysis_.join();
}

void Vorn7PitchWindowController::showWindowIfAppropriate() {
    if (UserDefaults::standard().boolValue(defaultsKey::kDontShowVorn7Notice)) return;
    // A finished thread stays joinable until it is joined, which only the destructor does. One
    // object therefore runs at most one analysis, and a second call ends here.
    if (!store_ || analysis_.joinable()) return;
    // The lambda takes its own shared pointer, which keeps the store alive for as long as the
    // thread reads it.
    analysis_ = std::thread([this, store = store_] {
        const std::optional<QString> edition = analyse(store);
        if (!edition) return;
        // Widgets may be touched on the GUI thread only, so the call is queued to this object's
        // thread. However fast the analysis is, the new text waits for the event loop.
        QMetaObject::invokeMethod(
            this, [this, version = *edition] { setSuggestedVersion(version); },
            Qt::QueuedConnection);
    });

    loadWindow();
    ui_->learnMoreButton->setVisible(productPage().has_value());
    centerOnScreen(*window_);
    bringToFront(*window_);
}

// May come before the window exists: the value is kept, and loadWindow puts it in the label. An
// unchanged version emits no signal.
void Vorn7PitchWindowController::setSuggestedVersion(const QString& version) {
    if (version == suggestedVersion_) return;
    suggestedVersion_ = version;
    if (ui_) ui_->suggestion->setText(version);
    emit suggestedVersionChanged(version);
}

void Vorn7PitchWindowController::learnMore() {
    if (const std::optional<QUrl> page = productPage()) openInBrowser(*page);
    cancel();
}

void Vorn7PitchWindowController::cancel() {
    if (window_) window_->close();
}

void Vorn7PitchWindowController::loadWindow() {
    // Closing only hides the window, so it is built once and shown again as it was left.
    if (window_) return;
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    ui_ = std::make_unique<Ui::Vorn7Pitch>();
    ui_->setupUi(window_.get());
    window_->setWindowTitle(localizedString("Vorn 7"));
    // Greeting the user at launch, it goes with Escape as with its Close.
    closeWithStandardKeys(*window_);
    ui_->heading->setText(localizedString("Vorn 7 is on its way"));
    QFont headingFont = ui_->heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    ui_->heading->setFont(headingFont);
    ui_->explanation->setText(
        localizedString("The next major version of Vorn comes in two editions. Judging by the "
                        "scripts you use now, the edition for you is:"));
    QFont suggestionFont = ui_->suggestion->font();
    suggestionFont.setBold(true);
    suggestionFont.setPointSizeF(suggestionFont.pointSizeF() * 1.6);
    ui_->suggestion->setFont(suggestionFont);
    ui_->suggestion->setText(suggestedVersion_);
    ui_->dontShowAgain->setText(localizedString("Don't show this again"));
    ui_->dontShowAgain->setChecked(
        UserDefaults::standard().boolValue(defaultsKey::kDontShowVorn7Notice));
    ui_->closeButton->setText(localizedString("Close"));
    ui_->learnMoreButton->setText(localizedString("Learn More"));
    // Connected after the box got its state, so that filling it in doesn't write the setting back.
    connect(ui_->dontShowAgain, &QCheckBox::toggled, this, [](bool checked) {
        UserDefaults::standard().setValue(defaultsKey::kDontShowVorn7Notice,
                                          checked ? QStringLiteral("YES") : QStringLiteral("NO"));
    });
    connect(ui_->closeButton, &QPushButton::clicked, this, &Vorn7PitchWindowController::cancel);
    connect(ui_->learnMoreButton, &QPushButton::clicked, this,
            &Vorn7PitchWindowController::learnMore);
}

} // namespace vorn::app
