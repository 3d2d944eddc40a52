/*
 * Builds a small monitor store on disk and turns its event tree into a plain map that tests can
 * compare. The constructor saves the root record and an empty top node, so other contexts on the
 * same store can find them at once.
 */
#include "MonitorFixture.h"

#include "core/monitor/RootRelativePath.h"

namespace vorn::monitor::test {

MonitorStore::MonitorStore(const QString& path, const QString& rootPath) {
    objectStore =
        store::ObjectStore::open(path, monitorModelWithClasses(), store::OpenMode::ReadWriteCreate)
            .value();
    context = store::ObjectContext::create(objectStore).value();
    rootInfo = context->insertAs<RootInfo>(QStringLiteral("RootInfo"));
    rootInfo->setRootUUID(QStringLiteral("7E1B9F0A-2D44-4C61-9A36-5B0E8C1D2F73"));
    rootInfo->setRootPath(rootPath);
    rootInfo->setOwningStorePath(QStringLiteral("/home/u/Vorn6Pro.vorndata"));
    rootInfo->setMonitorData(context->insertAs<FSMonitorData>(QStringLiteral("FSMonitorData")));
    save();
}

std::unique_ptr<store::ObjectContext> MonitorStore::newContext() const {
    return store::ObjectContext::create(objectStore).value();
}

RootInfo* MonitorStore::rootInfoIn(store::ObjectContext& c) const {
    auto infos = c.fetch(QStringLiteral("RootInfo"));
    // A failed check here doesn't end the test, so an empty result is still handled and gives
    // null.
    EXPECT_TRUE(infos.ok());
    EXPECT_EQ(infos->size(), 1);
    return infos->isEmpty() ? nullptr : dynamic_cast<RootInfo*>(infos->first());
}

void MonitorStore::save() {
    const Status saved = context->save();
    // A fatal check leaves only this function; the calling test goes on.
    ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
}

void MonitorStore::reopen() {
    // The ID must be taken before the reset drops the object. Node pointers from before the reset
    // must not be used afterwards.
    const store::ObjectID id = rootInfo->objectID();
    context->reset();
    rootInfo = dynamic_cast<RootInfo*>(context->objectWithID(id));
}

namespace {
void collect(FSMonitorData* node, const QString& path, QMap<QString, int>& out) {
    out.insert(path, node->event());
    for (store::ManagedObject* o : node->toMany(u"children")) {
        auto* child = dynamic_cast<FSMonitorData*>(o);
        // The top's path is empty, so its children get no leading slash: d, then d/x.
        collect(child, path.isEmpty() ? child->name() : path + QLatin1Char('/') + child->name(),
                out);
    }
}
} // namespace

QMap<QString, int> treeOf(FSMonitorData* top) {
    QMap<QString, int> out;
    if (top) collect(top, QString(), out);
    return out;
}

QMap<QString, int> savedTree(const MonitorStore& store) {
    // Sees only what was saved. The map holds copies, so it outlives this context.
    auto c = store.newContext();
    RootInfo* info = store.rootInfoIn(*c);
    return info ? treeOf(info->monitorData()) : QMap<QString, int>();
}

void record(FSMonitorData* top, quint16 change, const QString& relativePath) {
    // The parts are views into relativePath, which stays alive during the call.
    const QList<QStringView> components = pathComponents(relativePath);
    top->recordEvent(change, {components.constData(), size_t(components.size())});
}

} // namespace vorn::monitor::test
