/*
 * Edits a script's before and after action lists through check boxes, radio buttons and file
 * choosers, with no copy of the actions kept here. setUIforScript reads the lists into the
 * controls; from then on each click handler looks the action up again, adds or deletes it, and
 * sets its controls to match. Which way a click goes depends on whether the action exists, not on
 * the state of the box. Handlers do nothing without a current script. Choosing a file takes two
 * steps: chooseFile opens the panel and returns, and panelEnded stores the result later, using the
 * side remembered in choosingAfter_.
 */
#include "editor/actions/BeforeAfterController.h"

#include "core/model/Action.h"
#include "core/model/ActionKinds.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/LocalizedString.h"
#include "editor/actions/SoundActionSheet.h"
#include "ui_BeforeAfterController.h"
#include "widgets/FileOrFolderPanel.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QUrl>

namespace vorn::editor {

namespace {

// The first two are keys of to-many lists in the script's settings, the others entity names.
// findAction compares entity names exactly, so a changed spelling here would make existing actions
// look absent.
const QString kBeforeActions = QStringLiteral("beforeActions");
const QString kAfterActions = QStringLiteral("afterActions");
const QString kOpenFile = QStringLiteral("OpenFileAction");
const QString kBounce = QStringLiteral("BounceDockIconAction");
const QString kPlaySound = QStringLiteral("PlaySoundAction");
const QString kPower = QStringLiteral("PowerAction");
// "None" has the id of no power action (a button group takes -1 for "give it an id").
constexpr int kNoPower = model::PowerAction::kNone;

QString listKey(bool after) {
    return after ? kAfterActions : kBeforeActions;
}

// The last component of the path of an action's URL.
QString itemName(const model::Action* action) {
    const QUrl url(action ? action->value(u"url").toString() : QString());
    const QString name = QFileInfo(url.path()).fileName();
    return name.isEmpty() ? localizedString("none selected") : name;
}

} // namespace

BeforeAfterController::BeforeAfterController(store::ObjectContext& context, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::BeforeAfterController>()), context_(context),
      powerStatus_(new QButtonGroup(this)), panel_(new widgets::FileOrFolderPanel(this)) {
    ui_->setupUi(this);
    // The button ids are the power kinds themselves: powerDownAction stores the clicked id as
    // "kind", and setUIforScript finds the button again by that value.
    powerStatus_->addButton(ui_->powerNone, kNoPower);
    powerStatus_->addButton(ui_->powerSleep, model::PowerAction::kSleep);
    powerStatus_->addButton(ui_->powerShutDown, model::PowerAction::kShutDown);
    populateSoundsMenu(*ui_->soundChoice);
    panel_->setWindowModality(Qt::WindowModal);
    panel_->setOption(QFileDialog::ReadOnly);
    panel_->setFileMode(QFileDialog::ExistingFile);
    panel_->setLabelText(QFileDialog::Accept, localizedString("Choose"));
    connect(panel_, &QDialog::finished, this, &BeforeAfterController::panelEnded);
    // The boxes and the sound menu are connected through clicked and activated, which only the
    // user's input emits. The setChecked and setCurrentIndex calls in this class therefore can't
    // run a handler and change the script.
    connect(ui_->beforeScript, &QCheckBox::clicked, this, [this] { toggleOpenAction(false); });
    connect(ui_->afterScript, &QCheckBox::clicked, this, [this] { toggleOpenAction(true); });
    connect(ui_->beforeScriptChooser, &QPushButton::clicked, this, [this] { chooseFile(false); });
    connect(ui_->afterScriptChooser, &QPushButton::clicked, this, [this] { chooseFile(true); });
    connect(ui_->bounceIcon, &QCheckBox::clicked, this, &BeforeAfterController::bounceIconAction);
    connect(ui_->playSound, &QCheckBox::clicked, this, &BeforeAfterController::playSoundAction);
    connect(ui_->soundChoice, &QComboBox::activated, this,
            &BeforeAfterController::choosePlayedSound);
    connect(powerStatus_, &QButtonGroup::idClicked, this, &BeforeAfterController::powerDownAction);
    // Comes last because it checks the button of kNoPower, which has to be in the group by now,
    // and selects an entry of the filled sound menu.
    setUIforScript(nullptr);
}

BeforeAfterController::~BeforeAfterController() = default;

model::Action* BeforeAfterController::findBeforeAction(const QString& entity) const {
    return findAction(entity, false);
}

model::Action* BeforeAfterController::findAfterAction(const QString& entity) const {
    return findAction(entity, true);
}

// Returns the first match in list order. Actions marked deleted are passed over even if the list
// still holds them, so a removed action counts as absent at once.
model::Action* BeforeAfterController::findAction(const QString& entity, bool after) const {
    const model::Settings* settings = currScript_ ? currScript_->settings() : nullptr;
    if (!settings) return nullptr;
    for (model::Action* action : settings->toManyAs<model::Action>(listKey(after)))
        if (action->entityName() == entity && !action->isDeleted()) return action;
    return nullptr;
}

void BeforeAfterController::setUIforScript(model::Script* script) {
    // A script without settings is treated as no script, which is why the handlers test only
    // currScript_ before they add or remove.
    currScript_ = script && script->settings() ? script : nullptr;
    const bool shown = currScript_ != nullptr;
    // The two choosers and the sound menu are left out here: each is enabled below only if the
    // action it edits exists.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->beforeScript, ui_->bounceIcon, ui_->playSound, ui_->afterScript, ui_->powerNone,
             ui_->powerSleep, ui_->powerShutDown})
        control->setEnabled(shown);
    const model::Action* beforeOpen = findBeforeAction(kOpenFile);
    const model::Action* afterOpen = findAfterAction(kOpenFile);
    const model::Action* sound = findAfterAction(kPlaySound);
    const model::Action* power = findAfterAction(kPower);
    ui_->beforeScriptChooser->setEnabled(beforeOpen);
    ui_->afterScriptChooser->setEnabled(afterOpen);
    ui_->soundChoice->setEnabled(sound);
    ui_->beforeScript->setChecked(beforeOpen);
    ui_->afterScript->setChecked(afterOpen);
    ui_->beforeName->setText(itemName(beforeOpen));
    ui_->afterName->setText(itemName(afterOpen));
    ui_->bounceIcon->setChecked(findAfterAction(kBounce));
    ui_->playSound->setChecked(sound);
    // findText gives -1 for a sound the menu doesn't have, and the menu then shows its first
    // entry. The action keeps its own soundName until the user picks another.
    const int soundIndex =
        sound ? ui_->soundChoice->findText(sound->value(u"soundName").toString()) : -1;
    ui_->soundChoice->setCurrentIndex(soundIndex >= 0 ? soundIndex : 0);
    const int tag = power ? power->value(u"kind").toInt() : kNoPower;
    // A stored kind without a button gives null here, and "None" is checked instead. The group is
    // exclusive, so checking one button clears the others.
    QAbstractButton* cell = powerStatus_->button(tag);
    (cell ? cell : powerStatus_->button(kNoPower))->setChecked(true);
}

model::Action* BeforeAfterController::addAction(const QString& entity, bool after) {
    // Needs a current script, which the callers check. The action is already in its list when they
    // set its values.
    auto* action = context_.insertAs<model::Action>(entity);
    // Numbered last, so that the list editor shows it where the run performs it.
    store::ordered::append(currScript_->settings(), listKey(after), action);
    return action;
}

void BeforeAfterController::removeAction(model::Action* action, bool after) {
    // The rest closes up, so that an action added next is numbered apart from them.
    if (action) store::ordered::deleteMember(currScript_->settings(), listKey(after), action);
}

void BeforeAfterController::toggleOpenAction(bool after) {
    if (!currScript_) return;
    // Looked up before anything changes. After removeAction the pointer serves only as a flag for
    // whether there was an action, and must not be dereferenced.
    model::Action* existing = after ? findAfterAction(kOpenFile) : findBeforeAction(kOpenFile);
    QPushButton* chooser = after ? ui_->afterScriptChooser : ui_->beforeScriptChooser;
    QLabel* name = after ? ui_->afterName : ui_->beforeName;
    if (existing) {
        removeAction(existing, after);
        chooser->setEnabled(false);
        name->setText(localizedString("none selected"));
    } else {
        model::Action* action = addAction(kOpenFile, after);
        // A new action starts with the file last chosen on this side, or with an empty URL if none
        // was chosen yet. These URLs belong to the form and stay when another script is shown.
        action->setValue(u"url", after ? afterURL_ : beforeURL_);
        chooser->setEnabled(true);
        name->setText(itemName(action));
    }
    (after ? ui_->afterScript : ui_->beforeScript)->setChecked(!existing);
}

void BeforeAfterController::chooseFile(bool after) {
    if (!currScript_) return;
    choosingAfter_ = after;
    const QUrl last(after ? afterURL_ : beforeURL_);
    if (last.isLocalFile()) panel_->selectFile(last.toLocalFile());
    // open() doesn't wait for the user, so the choice is handled in panelEnded.
    panel_->open();
}

void BeforeAfterController::panelEnded(int result) {
    // value(0) gives an empty string when nothing is selected, where first() would need a
    // non-empty list.
    const QString path = panel_->selectedFiles().value(0);
    if (result != QDialog::Accepted || path.isEmpty() || !currScript_) return;
    // Stored encoded, so that characters such as "#" or "%" in a file name aren't read as URL
    // syntax when itemName parses it.
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    (choosingAfter_ ? afterURL_ : beforeURL_) = url;
    model::Action* existing =
        choosingAfter_ ? findAfterAction(kOpenFile) : findBeforeAction(kOpenFile);
    // The action is looked up now, not when the panel opened, since it may have been removed in
    // between. The URL is remembered either way.
    if (existing) existing->setValue(u"url", url);
    (choosingAfter_ ? ui_->afterName : ui_->beforeName)->setText(QFileInfo(path).fileName());
}

void BeforeAfterController::bounceIconAction() {
    if (!currScript_) return;
    if (model::Action* bounce = findAfterAction(kBounce))
        removeAction(bounce, true);
    else
        addAction(kBounce, true);
    ui_->bounceIcon->setChecked(findAfterAction(kBounce));
}

void BeforeAfterController::playSoundAction() {
    if (!currScript_) return;
    if (model::Action* sound = findAfterAction(kPlaySound)) {
        removeAction(sound, true);
        ui_->soundChoice->setEnabled(false);
    } else {
        // The menu is disabled while there is no sound action, but its current entry still
        // supplies the new action's sound.
        addAction(kPlaySound, true)->setValue(u"soundName", ui_->soundChoice->currentText());
        ui_->soundChoice->setEnabled(true);
    }
    ui_->playSound->setChecked(findAfterAction(kPlaySound));
}

// activated is emitted even when the same entry is picked again, so the user can hear a sound once
// more.
void BeforeAfterController::choosePlayedSound() {
    model::Action* sound = findAfterAction(kPlaySound);
    if (!sound) return;
    sound->setValue(u"soundName", ui_->soundChoice->currentText());
    playSoundNamed(ui_->soundChoice->currentText());
}

void BeforeAfterController::powerDownAction(int tag) {
    if (!currScript_) return;
    // Clears every power action, not just the first, so that going from sleep to shut down leaves
    // exactly one. The loop ends because findAction no longer returns what removeAction deleted.
    while (model::Action* power = findAfterAction(kPower))
        removeAction(power, true);
    if (tag != kNoPower) addAction(kPower, true)->setValue(u"kind", tag);
}

} // namespace vorn::editor
