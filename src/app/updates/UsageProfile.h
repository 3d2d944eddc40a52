#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <sys/types.h>

namespace vorn::store {
class ManagedObject;
class ObjectContext;
} // namespace vorn::store

namespace vorn::app {

// One line of the anonymous profile an update check may send: what it is about and its value,
// with the texts shown to the user (here always the same as the key and the value).
struct ProfileEntry {
    QString key;
    QString visibleKey;
    QVariant value;
    QVariant visibleValue;
};
ProfileEntry profileEntry(const QString& key, const QVariant& value);

// What the profile says of the program and the system: its name and version, the operating
// system's kind and version and the processor's architecture; never a host or user name.
QList<ProfileEntry> baseProfileInfo();

// Names the application in the profile ("appName") and adds the shape of each script of the
// context: its root kinds, backup or synchronisation, archiving, safeguards, whether it runs as
// root, as the user (`effectiveUser`) or as another user, the shape of its rules, whether it
// encrypts and the mean time between its runs. Names, paths, addresses and users never go in.
// Reads the context on its own thread only.
void updaterCustomizeProfileInfo(QList<ProfileEntry>& entries, store::ObjectContext& context,
                                 uid_t effectiveUser);

// A root's kind: "path", "voluuid" or "volnouuid", "dmg", a server's URL scheme, with the
// kinds of the roots it contains after a "+" ("dmg+path"); the contained kinds alone, joined
// with ",", for a list of folders. A null text for no root.
QString rootTypeStringForRoot(const store::ManagedObject* root);

// A criterion's entity name followed by its members' texts in brackets:
// "ANDRuleCriterion(FileNameRuleCriterion,ORRuleCriterion(...))".
QString ruleTypeStringForRuleCriterion(const store::ManagedObject* criterion);

// The feed address with each entry as a query item "key=value".
QUrl addressWithProfile(const QUrl& feed, const QList<ProfileEntry>& entries);

} // namespace vorn::app
