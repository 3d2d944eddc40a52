#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn {
class UserDefaults;
}

namespace vorn::app {

// The application's user-defaults keys.
namespace defaultsKey {
inline const QString kSettingsShown = QStringLiteral("settings shown");
inline const QString kInspectorShown = QStringLiteral("inspector shown");
inline const QString kShowSuccess = QStringLiteral("ShowSuccess");
inline const QString kShowWarning = QStringLiteral("ShowWarning");
inline const QString kShowError = QStringLiteral("ShowError");
inline const QString kFilteredActions = QStringLiteral("filtered actions");
inline const QString kMainWindowBounds = QStringLiteral("MainWindowBounds");
inline const QString kLastUiVersion = QStringLiteral("last ui version");
inline const QString kLastUiRun = QStringLiteral("last ui run");
inline const QString kFeedURL = QStringLiteral("SUFeedURL");
inline const QString kDontShowVorn7Notice = QStringLiteral("DontShowVorn7Notice");
// The web pages the help menu and the next-version notice open.
inline const QString kForumsURL = QStringLiteral("HelpForumsURL");
inline const QString kSupportURL = QStringLiteral("HelpSupportURL");
inline const QString kFaqURL = QStringLiteral("HelpFAQURL");
inline const QString kReportBugURL = QStringLiteral("HelpReportBugURL");
inline const QString kNextVersionURL = QStringLiteral("Vorn7InfoURL");
// The release notes of this edition, opened by the "releaseNotes" link.
inline const QString kReleaseNotesURL = QStringLiteral("ReleaseNotesURL");
} // namespace defaultsKey

// Every action shown but the three lowest bits, which the engines add themselves.
inline constexpr quint32 kDefaultFilteredActions = 0xFFFFFFF8u;

// The defaults every key of the application falls back to.
void registerDefaultUserSettings(UserDefaults& defaults);

// "last ui version" and "last ui run": written with every save that had changes, and at quit
// with the run time 10 s ahead.
void writeLastUiRun(UserDefaults& defaults, const QDateTime& when);

// A date as the defaults keep it ("2026-12-13 08:30:00 +0100"), and back.
QString dateText(const QDateTime& date);
std::optional<QDateTime> dateFromText(const QString& text);

} // namespace vorn::app
