/*
 * Moves three whole-number settings and two switches between the form and the preferences object.
 * Each number field is described by a NumberField with its key, range and signedness, so one
 * commit routine serves them all, whether editing ended or the owner calls commitFields. Loading
 * writes to the widgets only, while commits and clicks write to the preferences. The object is
 * fetched from the shell on each use, and without one nothing is stored.
 */
#include "app/prefs/GeneralPrefsPane.h"

#include "ui_GeneralPrefsPane.h"

#include "app/base/AppShell.h"
#include "core/store/ManagedObject.h"
#include "core/util/Log.h"

#include <limits>
#include <optional>

namespace vorn::app {

namespace {

// A whole number written in plain digits (a leading sign or blanks around it allowed) within
// the range; nothing for anything else, an empty entry included.
std::optional<qint64> wholeNumber(const QString& text, qint64 minimum, qint64 maximum) {
    // ok turns false for empty text, stray characters and numbers too big for 64 bits, so the
    // range check sees only real values. " 12 " gives 12, while "1.5" and "1,000" give nothing.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < minimum || value > maximum) return std::nullopt;
    return value;
}

} // namespace

GeneralPrefsPane::GeneralPrefsPane(AppShell& shell, QWidget* parent)
    : QWidget(parent), shell_(shell), ui_(std::make_unique<Ui::GeneralPrefsPane>()) {
    ui_->setupUi(this);
    // The tolerance is kept unsigned: -1 would come back as 4294967295 and make every two
    // dates equal. The run limits are signed, and 0 would delete every older run.
    slop_ = {ui_->slopSeconds, u"slopSeconds", 0, std::numeric_limits<quint32>::max(), true};
    age_ = {ui_->maxRunAge, u"maxRunAge", 1, std::numeric_limits<qint32>::max(), false};
    count_ = {ui_->maxRunCount, u"maxRunCount", 1, std::numeric_limits<qint32>::max(), false};
    // The lambdas keep pointers to the members themselves, not to the loop's temporary list, so
    // they stay valid as long as the pane.
    for (const NumberField* field : {&slop_, &age_, &count_})
        connect(field->edit, &QLineEdit::editingFinished, this, [this, field] { commit(*field); });
    // clicked, unlike toggled, isn't emitted by setChecked, so loadPreferences can set the boxes
    // without writing the switches back.
    connect(ui_->deleteOldRuns, &QCheckBox::clicked, this,
            [this] { switchClicked(*ui_->deleteOldRuns, *ui_->maxRunAge, u"deleteOldRuns"); });
    connect(ui_->deleteExcessRuns, &QCheckBox::clicked, this, [this] {
        switchClicked(*ui_->deleteExcessRuns, *ui_->maxRunCount, u"deleteExcessRuns");
    });
}

GeneralPrefsPane::~GeneralPrefsPane() = default;

void GeneralPrefsPane::loadPreferences() {
    const store::ManagedObject* preferences = shell_.userPreferences();
    if (!preferences) return;
    ui_->slopSeconds->setText(QString::number(preferences->value(u"slopSeconds").toLongLong()));
    const struct {
        QCheckBox* box;
        QStringView switchKey;
        const NumberField& field;
    } runLimits[] = {{ui_->deleteOldRuns, u"deleteOldRuns", age_},
                     {ui_->deleteExcessRuns, u"deleteExcessRuns", count_}};
    for (const auto& limit : runLimits) {
        const bool on = preferences->value(limit.switchKey).toBool();
        limit.box->setChecked(on);
        limit.field.edit->setEnabled(on);
        // A limit that is off shows a blank, disabled field, though its number stays in the
        // preferences.
        if (on)
            limit.field.edit->setText(
                QString::number(preferences->value(limit.field.key).toLongLong()));
        else
            limit.field.edit->clear();
    }
}

void GeneralPrefsPane::commitFields() {
    commit(slop_);
    // A disabled field is blank. Committing it would be refused and would put the kept number back
    // into a field that should look empty.
    for (const NumberField* field : {&age_, &count_})
        if (field->edit->isEnabled()) commit(*field);
}

void GeneralPrefsPane::commit(const NumberField& field) {
    store::ManagedObject* preferences = shell_.userPreferences();
    if (!preferences) return;
    const QString entered = field.edit->text();
    if (const std::optional<qint64> value = wholeNumber(entered, field.minimum, field.maximum)) {
        // The range check has already passed, so neither cast loses anything: 4294967295 still
        // fits the unsigned tolerance, and the signed limits end at 2147483647.
        preferences->setValue(field.key,
                              field.isUnsigned ? QVariant(uint(*value)) : QVariant(int(*value)));
        // Shows the number as it was read, so "007" becomes "7".
        field.edit->setText(QString::number(*value));
        return;
    }
    // For example, "0" typed as the run age is below the minimum of 1: with 30 kept, the field
    // goes back to 30 and the refusal is logged. An entry equal to the kept text is restored
    // without a log line.
    const QString kept = QString::number(preferences->value(field.key).toLongLong());
    if (entered != kept)
        logMessage(QStringLiteral("Refused \"%1\" for %2; it stays %3")
                       .arg(entered, field.key.toString(), kept));
    field.edit->setText(kept);
}

void GeneralPrefsPane::switchClicked(QCheckBox& box, QLineEdit& field, QStringView key) {
    const bool on = box.isChecked();
    field.setEnabled(on);
    // Switched on, the field waits empty for the user's entry.
    if (!on) field.clear();
    if (store::ManagedObject* preferences = shell_.userPreferences())
        preferences->setValue(key, on);
}

} // namespace vorn::app
