#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace vorn {

// Per-program user settings over QSettings, with a registration domain: a key answers its
// explicit value, else its registered default, else nothing.
class UserDefaults {
public:
    // The settings file of one program: ~/.config/Vorn/<program>.conf.
    explicit UserDefaults(const QString& programName);
    // A settings file by path: a process running as root reads the store owner's file this way.
    static std::unique_ptr<UserDefaults> atPath(const QString& filePath);

    // The defaults of the running program (set once at start-up by the program's entry).
    static UserDefaults& standard();
    static void setStandardProgram(const QString& programName);
    // Makes the running program's defaults those of one file, found by path rather than through
    // HOME (a process acting for another user).
    static void setStandardFile(const QString& filePath);

    void registerDefaults(const QVariantMap& defaults);

    QVariant value(const QString& key) const;
    QString stringValue(const QString& key) const;
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    bool hasExplicitValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);
    void synchronize();

    QString filePath() const;

private:
    struct PathTag {};
    UserDefaults(PathTag, const QString& filePath);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};

// Reads a stored value as a boolean the way property lists mean it: "YES"/"NO", "true"/"false",
// numbers by non-zero. QVariant::toBool() would take "NO" as true.
bool boolFromVariant(const QVariant& value, bool fallback = false);

} // namespace vorn
