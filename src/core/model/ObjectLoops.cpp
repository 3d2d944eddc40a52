#include "core/model/ObjectLoops.h"

#include "core/store/ManagedObject.h"
#include "core/store/StoreError.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace vorn::model {

namespace {

using Object = store::ManagedObject;
using Members = QList<Object*> (*)(const Object&);

QList<Object*> manyAt(const Object& object, QStringView key) {
    return object.entity().hasRelationship(key) ? object.toMany(key) : QList<Object*>();
}

Object* oneAt(const Object& object, QStringView key) {
    return object.entity().hasRelationship(key) ? object.toOne(key) : nullptr;
}

// The roots a root contains; before the fourth model version they were its "subroots".
QList<Object*> containedRoots(const Object& root) {
    return root.entity().hasRelationship(u"containedRoots") ? root.toMany(u"containedRoots")
                                                            : manyAt(root, u"subroots");
}

QList<Object*> criteria(const Object& criterion) {
    return manyAt(criterion, u"criteria");
}

QList<Object*> batchMembers(const Object& script) {
    return manyAt(script, u"scripts");
}

QString textAt(const Object& object, QStringView key) {
    return object.entity().hasAttribute(key) ? object.value(key).toString() : QString();
}

// Depth first from each start, without recursion, so that a long chain can't exhaust the stack:
// the first object reached again while it is still being walked from closes a loop. Each object
// is walked from once, so an object reached twice without a loop (a master root that is also
// among the roots) is no loop.
const Object* firstLoop(const QList<Object*>& starts, Members members) {
    QHash<const Object*, bool> done; // false while the object is on the path
    struct Step {
        const Object* object;
        QList<Object*> members;
        qsizetype next;
    };
    std::vector<Step> path;
    for (const Object* start : starts) {
        if (!start || done.contains(start)) continue;
        done.insert(start, false);
        path.push_back({start, members(*start), 0});
        while (!path.empty()) {
            Step& top = path.back();
            if (top.next == top.members.size()) {
                done[top.object] = true;
                path.pop_back();
                continue;
            }
            const Object* member = top.members.at(top.next++);
            if (!member) continue;
            const auto found = done.constFind(member);
            if (found != done.cend()) {
                if (!*found) return member;
                continue;
            }
            done.insert(member, false);
            path.push_back({member, members(*member), 0});
        }
    }
    return nullptr;
}

// What loops among the criteria of the settings' rules, in words; nothing when nothing does.
std::optional<QString> settingsLoop(const Object& settings) {
    for (const char16_t* key : {u"rules", u"archiveRules"})
        for (const Object* rule : manyAt(settings, key))
            if (firstLoop({oneAt(*rule, u"decisionTree")}, criteria))
                return QStringLiteral("a criterion of its rule \"%1\" contains itself")
                    .arg(textAt(*rule, u"name"));
    return std::nullopt;
}

std::optional<QString> rootsLoop(const Object& script) {
    QList<Object*> tops = manyAt(script, u"roots");
    tops << oneAt(script, u"masterRoot") << oneAt(script, u"archive");
    if (const Object* root = firstLoop(tops, containedRoots)) {
        const QString name = textAt(*root, u"name");
        return name.isEmpty() ? QStringLiteral("one of its roots contains itself")
                              : QStringLiteral("its root \"%1\" contains itself").arg(name);
    }
    return std::nullopt;
}

Error loopError(const QString& scriptName, const QString& what) {
    return Error::vorn(store::kStoreObjectsLoop,
                       QStringLiteral("6A0E3C55-8B1F-4D27-9E64-2F7C1B9D05A3"),
                       QStringLiteral("The script \"%1\" is damaged: %2").arg(scriptName, what))
        .with(QStringLiteral("script"), scriptName);
}

} // namespace

Status checkScriptLoops(const Object& script, bool withMembers) {
    if (firstLoop({const_cast<Object*>(&script)}, batchMembers))
        return loopError(
            textAt(script, u"name"),
            QStringLiteral("it is among its own scripts, directly or through a batch"));
    // The batch's scripts, each once: it holds no loop by now.
    QList<const Object*> pending{&script};
    QSet<const Object*> reached{&script};
    while (!pending.isEmpty()) {
        const Object* next = pending.takeFirst();
        std::optional<QString> loop = rootsLoop(*next);
        if (!loop)
            if (const Object* settings = oneAt(*next, u"settings")) loop = settingsLoop(*settings);
        if (loop) return loopError(textAt(*next, u"name"), *loop);
        if (!withMembers) break;
        for (const Object* member : batchMembers(*next))
            if (member && !reached.contains(member)) {
                reached.insert(member);
                pending.append(member);
            }
    }
    return {};
}

Status checkSettingsLoops(const Object& settings) {
    if (const std::optional<QString> loop = settingsLoop(settings))
        return Error::vorn(store::kStoreObjectsLoop,
                           QStringLiteral("D3B7F1A2-5C64-4E09-8A1D-7B2E9F06C4E8"),
                           QStringLiteral("A script's settings are damaged: %1").arg(*loop));
    return {};
}

} // namespace vorn::model
