#pragma once

#include <QDialog>

#include <memory>

class QComboBox;

namespace Ui {
class SoundActionSheet;
}

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// Fills a menu with the names of the sounds the engine can play, as it finds them.
void populateSoundsMenu(QComboBox& menu);
// Plays the named sound the way the engine does, without waiting for it; nothing when there is
// no such sound or no player.
void playSoundNamed(const QString& name);

// The sheet of a play-sound action: the sound, and a button to hear it.
class SoundActionSheet : public QDialog {
    Q_OBJECT
public:
    explicit SoundActionSheet(QWidget* parent = nullptr);
    ~SoundActionSheet() override;

    // Reads the sounds again into the menu.
    void populateSoundsMenu();
    // The first sound listed; empty when there is none.
    QString firstSound() const;
    void showAction(const store::ManagedObject& action);
    void writeAction(store::ManagedObject& action) const;
    Ui::SoundActionSheet& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::SoundActionSheet> ui_;
};

} // namespace vorn::editor
