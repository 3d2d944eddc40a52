/*
 * Lists the sounds found under the system sounds root, plays one in a separate process, and lets a
 * dialog edit the soundName of an action. The constructor fills the menu before showAction can
 * look a stored name up in it, and writeAction stores whatever name the menu then shows. Menu and
 * player search the same folders, so a listed name is looked up where it was found.
 */
#include "editor/actions/SoundActionSheet.h"

#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "core/util/SoundFiles.h"
#include "ui_SoundActionSheet.h"

#include <QComboBox>
#include <QProcess>

namespace vorn::editor {

void populateSoundsMenu(QComboBox& menu) {
    menu.clear();
    const QStringList names = sounds::soundNames(sounds::soundFolders(sounds::systemSoundsRoot()));
    menu.addItems(names);
    // An empty menu would look broken: it says why it has nothing to offer.
    menu.setPlaceholderText(localizedString("No sounds were found"));
    // With sounds present the tooltip is set to nothing, so a refill also takes away the message
    // of an earlier empty one.
    menu.setToolTip(names.isEmpty() ? localizedObjectFormat("No sound files are installed in %@.",
                                                            {sounds::systemSoundsRoot()})
                                    : QString());
    // A combo box shows its placeholder only while no item is current, hence index -1.
    if (names.isEmpty()) menu.setCurrentIndex(-1);
}

// startDetached reports only whether the program could be launched. So aplay is tried when paplay
// can't be started, not when paplay starts and then fails on the file.
void playSoundNamed(const QString& name) {
    const std::optional<QString> file =
        sounds::findSoundFile(name, sounds::soundFolders(sounds::systemSoundsRoot()));
    if (!file) return;
    // The sound server's player, else the plain ALSA one.
    if (!QProcess::startDetached(QStringLiteral("paplay"), {*file}))
        QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), *file});
}

SoundActionSheet::SoundActionSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SoundActionSheet>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    ui_->playButton->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    connect(ui_->playButton, &QPushButton::clicked, this,
            [this] { playSoundNamed(ui_->soundMenu->currentText()); });
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    populateSoundsMenu();
}

SoundActionSheet::~SoundActionSheet() = default;

void SoundActionSheet::populateSoundsMenu() {
    // The qualifier picks the free function; the plain name would find this member, which takes no
    // menu.
    editor::populateSoundsMenu(*ui_->soundMenu);
    ui_->playButton->setEnabled(ui_->soundMenu->count() > 0);
}

QString SoundActionSheet::firstSound() const {
    return ui_->soundMenu->itemText(0);
}

void SoundActionSheet::showAction(const store::ManagedObject& action) {
    const QString name = action.value(u"soundName").toString();
    if (name.isEmpty()) return;
    const int index = ui_->soundMenu->findText(name);
    // A name that isn't listed gives -1, which would clear the menu's choice, so the choice is
    // left alone.
    if (index >= 0) ui_->soundMenu->setCurrentIndex(index);
}

void SoundActionSheet::writeAction(store::ManagedObject& action) const {
    action.setValue(u"soundName", ui_->soundMenu->currentText());
}

} // namespace vorn::editor
