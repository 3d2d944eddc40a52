/*
 * Looks a setting up in an INI file first and in defaults registered in memory second; the typed
 * getters go through value() and then convert what it returns. One process-wide instance is built
 * on first use, from the program name or file path chosen before. gStandardMutex guards that
 * instance and the choice behind it, while lookups and changes take the mutex of the object they
 * work on.
 */
#include "core/util/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace vorn {

namespace {
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;
QString gStandardProgram = QStringLiteral("Vorn");
QString gStandardFile;

QString configFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative folder would make the file depend on the current directory, so it counts as
    // unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Vorn");
}
} // namespace

UserDefaults::UserDefaults(const QString& programName)
    : UserDefaults(PathTag{},
                   configFolder() + QLatin1Char('/') + programName + QStringLiteral(".conf")) {}

UserDefaults::UserDefaults(PathTag, const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

std::unique_ptr<UserDefaults> UserDefaults::atPath(const QString& filePath) {
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<UserDefaults>(new UserDefaults(PathTag{}, filePath));
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard)
        gStandard = gStandardFile.isEmpty() ? std::make_unique<UserDefaults>(gStandardProgram)
                                            : atPath(gStandardFile);
    return *gStandard;
}

// Dropping the instance leaves references from an earlier standard() dangling, so this belongs
// before the first use. Defaults registered on the old instance are lost with it.
void UserDefaults::setStandardProgram(const QString& programName) {
    std::lock_guard lock(gStandardMutex);
    gStandardProgram = programName;
    gStandardFile.clear();
    gStandard.reset();
}

void UserDefaults::setStandardFile(const QString& filePath) {
    std::lock_guard lock(gStandardMutex);
    gStandardFile = filePath;
    gStandard.reset();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    // Asking contains() first lets a stored value win even when it is false, zero or empty. A key
    // unknown to both gives an invalid QVariant.
    if (settings_->contains(key)) return settings_->value(key);
    return registered_.value(key);
}

QString UserDefaults::stringValue(const QString& key) const {
    return value(key).toString();
}

bool UserDefaults::boolValue(const QString& key) const {
    return boolFromVariant(value(key));
}

qint64 UserDefaults::integerValue(const QString& key) const {
    const QVariant v = value(key);
    // Values read back from an INI file are text, so "YES" needs its own case to become 1. "NO"
    // gives 0 because it does not parse as a number.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0) return 1;
        return s.toLongLong();
    }
    return v.toLongLong();
}

double UserDefaults::doubleValue(const QString& key) const {
    return value(key).toDouble();
}

bool UserDefaults::hasExplicitValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(key, value);
}

void UserDefaults::removeValue(const QString& key) {
    std::lock_guard lock(mutex_);
    settings_->remove(key);
}

void UserDefaults::synchronize() {
    // sync() writes pending changes out and also takes in what other processes changed in the
    // file.
    std::lock_guard lock(mutex_);
    settings_->sync();
}

QString UserDefaults::filePath() const {
    return settings_->fileName();
}

bool boolFromVariant(const QVariant& value, bool fallback) {
    if (!value.isValid() || value.isNull()) return fallback;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return fallback;
        const QChar c = s.at(0).toUpper();
        // The property-list reading: Y/T or a non-zero number is true.
        if (c == QLatin1Char('Y') || c == QLatin1Char('T')) return true;
        if (c == QLatin1Char('N') || c == QLatin1Char('F')) return false;
        bool isNumber = false;
        // "0" and "0.0" are false and "-1" is true, while a word such as "on" is no number and
        // gives the fallback.
        const double d = s.toDouble(&isNumber);
        return isNumber ? d != 0.0 : fallback;
    }
    default:
        // A type that has no conversion to a number yields 0.0 here, so it reads as false and not
        // as the fallback.
        return value.toDouble() != 0.0;
    }
}

} // namespace vorn
