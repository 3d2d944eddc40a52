/*
 * Gives the script model an action that asks for the user's attention, and runs a script's
 * after-actions. The request goes through one replaceable function, falling back to an alert on a
 * window.
 */
#include "app/startup/AppModelClasses.h"

#include "app/startup/VornAppDelegate.h"
#include "core/model/ActionKinds.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/Model.h"

#include <QApplication>

#include <algorithm>

namespace vorn::app {

namespace {

// Long enough to be seen, short enough to be the one bounce of an informational request.
constexpr int kAttentionMs = 1000;

std::function<void()>& attentionRequest() {
    static std::function<void()> request;
    // An empty function here means the default, the window alert.
    return request;
}

void requestAttention() {
    if (attentionRequest()) return attentionRequest()();
    QWidget* window = VornAppDelegate::shared() ? VornAppDelegate::shared()->window() : nullptr;
    // Before the delegate or its window exists, the active window stands in; with neither, the
    // request is dropped.
    if (!window) window = QApplication::activeWindow();
    if (window) QApplication::alert(window, kAttentionMs);
}

class AppBounceDockIconAction : public model::BounceDockIconAction {
public:
    void act() override { requestAttention(); }
};

} // namespace

void setApplicationModelClasses(store::Model& model) {
    model.setClass<AppBounceDockIconAction>(QStringLiteral("BounceDockIconAction"));
}

void doAfterActions(model::Script& script) {
    const model::Settings* settings = script.settings();
    if (!settings) return;
    QList<model::Action*> actions = settings->toManyAs<model::Action>(u"afterActions");
    // Stable, so actions of equal order keep their relative places: orders 2, 1, 1 run as the two
    // 1s in list order, then the 2.
    std::stable_sort(
        actions.begin(), actions.end(),
        [](const model::Action* a, const model::Action* b) { return a->order() < b->order(); });
    for (model::Action* action : actions)
        action->actWithScript(script);
}

void setAttentionRequest(std::function<void()> request) {
    attentionRequest() = std::move(request);
}

} // namespace vorn::app
