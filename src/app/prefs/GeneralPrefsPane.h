#pragma once

#include <QStringView>
#include <QWidget>

#include <memory>

namespace Ui {
class GeneralPrefsPane;
}

class QCheckBox;
class QLineEdit;

namespace vorn::app {

class AppShell;

// The General pane: how far apart two modification dates may be and still count as equal
// ("slopSeconds"), and the pruning of old run logs by age ("deleteOldRuns", "maxRunAge") and by
// number ("deleteExcessRuns", "maxRunCount"), all kept in the store's preferences object.
//
// A field's entry is stored when its editing ends, only when it is a whole number the setting
// can take: the tolerance from 0 up, the age and the number from 1 up (0 would delete every
// older run). Any other entry is refused and the field shows the kept value again.
class GeneralPrefsPane : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPrefsPane(AppShell& shell, QWidget* parent = nullptr);
    ~GeneralPrefsPane() override;

    // Fills the fields from the preferences; a store without a preferences object leaves them
    // as they are.
    void loadPreferences();
    // Stores the tolerance field, and each run field that is enabled: the window is closing
    // with an edit perhaps unfinished.
    void commitFields();

private:
    // A field of a whole-number setting and the values the setting takes.
    struct NumberField {
        QLineEdit* edit = nullptr;
        QStringView key;
        qint64 minimum = 0;
        qint64 maximum = 0;
        bool isUnsigned = false;
    };
    void commit(const NumberField& field);
    void switchClicked(QCheckBox& box, QLineEdit& field, QStringView key);

    AppShell& shell_;
    std::unique_ptr<Ui::GeneralPrefsPane> ui_;
    NumberField slop_;
    NumberField age_;
    NumberField count_;
};

} // namespace vorn::app
