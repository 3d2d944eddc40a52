#include "app/base/AppDefaults.h"

#include "core/fs/AttributeSwitches.h"
#include "core/util/UserDefaults.h"

#include <QCoreApplication>

#include <cstdlib>

namespace vorn::app {

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

void registerDefaultUserSettings(UserDefaults& defaults) {
    const QString yes = QStringLiteral("YES");
    defaults.registerDefaults({
        {defaultsKey::kSettingsShown, yes},
        {defaultsKey::kInspectorShown, yes},
        {defaultsKey::kShowWarning, yes},
        {defaultsKey::kShowError, yes},
        {defaultsKey::kShowSuccess, yes},
        {defaultsKey::kFilteredActions, quint64(kDefaultFilteredActions)},
    });
    // No web address (update feed, forum, support, FAQ, bug report, release notes, next version)
    // is set out of the box: the user sets the ones there are, and an item, a button or a check
    // without one isn't offered.
    // The engine registers these from the script it runs; the application never changes them.
    fs::registerAttributeDefaults(defaults);
}

void writeLastUiRun(UserDefaults& defaults, const QDateTime& when) {
    defaults.setValue(defaultsKey::kLastUiVersion, QCoreApplication::applicationVersion());
    defaults.setValue(defaultsKey::kLastUiRun, dateText(when));
}

QString dateText(const QDateTime& date) {
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toString(kDateFormat) + QStringLiteral(" %1%2%3")
                                            .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> dateFromText(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(' '));
    if (parts.size() != 3 || parts.at(2).size() != 5) return std::nullopt;
    const QString& zone = parts.at(2);
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = zone.mid(1, 2).toInt(&hoursOk);
    const int minutes = zone.mid(3, 2).toInt(&minutesOk);
    if (!hoursOk || !minutesOk || (zone.at(0) != u'+' && zone.at(0) != u'-')) return std::nullopt;
    QDateTime date = QDateTime::fromString(parts.at(0) + u' ' + parts.at(1), kDateFormat);
    if (!date.isValid()) return std::nullopt;
    const int offset = (hours * 60 + minutes) * 60 * (zone.at(0) == u'-' ? -1 : 1);
    date.setOffsetFromUtc(offset);
    return date;
}

} // namespace vorn::app
