// Writes the seed corpus of every harness, one folder each under the folder given, from what the
// system's own writers make: property lists and keyed archives, catalogs, a run's log and
// details files, encrypted copies, settings packages, the auth file, script stores of every
// format, a monitor-data store and pages of preview rows. Usage: vorn_fuzz_seeds <folder>

#include "FuzzSupport.h"

#include "SettingsPackageWriter.h"
#include "core/archive/ErrorArchive.h"
#include "core/archive/KeyedArchiver.h"
#include "core/archive/PropertyListEncoding.h"
#include "core/auth/AuthFile.h"
#include "core/catalog/CatalogArchive.h"
#include "core/codes/EventCodes.h"
#include "core/ipc/PackedPreviewPageWriter.h"
#include "core/model/EarlierScriptsModels.h"
#include "core/model/ModelNames.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/Entity.h"
#include "core/store/ModelRegistry.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/UniqueID.h"
#include "engine/copier/CopyBuffers.h"
#include "engine/copier/EncryptedCopies.h"
#include "engine/runlog/RunLogWriting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace vorn;

namespace {

// main sets this before it calls any of the seed functions, and seed() puts it in front of each
// path it builds.
QString gOut;

// Throws instead of returning, so a failure at any depth unwinds to the catch in main, which
// prints the message and ends the program with 1.
void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// Takes the result by value so that a call's temporary can be passed straight in and its value
// moved out. fail never returns, so the last line is reached only when there is a value. A failure
// reads "catalog: <error>" for a what of "catalog".
template <typename T> T must(Result<T> result, const char* what) {
    if (!result) fail(QString::fromLatin1(what) + QStringLiteral(": ") + result.error().toString());
    return std::move(result).value();
}

// The same check for calls that only succeed or fail and have no value to hand on.
void must(const Status& status, const char* what) {
    if (!status) fail(QString::fromLatin1(what) + QStringLiteral(": ") + status.error().toString());
}

// A file that can't be opened ends the run here, so a writer that left no file can't pass as an
// empty seed.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

// The path is made of the output folder, the harness and the name alone, so names must differ
// within one harness.
void seed(const char* harness, const QString& name, const QByteArray& bytes) {
    fuzz::writeFile(gOut + QLatin1Char('/') + QLatin1String(harness) + QLatin1Char('/') + name, bytes);
}

// A fixed instant in UTC, so the dates in the seeds don't depend on the clock or time zone of the
// machine that writes them.
const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// One dictionary with a value of each kind the encoders have to tell apart. Large is 2 to the
// 40th, 1099511627776, which needs more than 32 bits, and 0.25 is exact in binary. Bytes is given
// its length of 4 because its first byte is zero, where a constructor that looks for the
// terminator would stop at once.
QVariantMap sampleValues() {
    return {{QStringLiteral("Name"), QStringLiteral("Résumé ünïcode 写真")},
            {QStringLiteral("Count"), 42},
            {QStringLiteral("Negative"), qint64(-7)},
            {QStringLiteral("Large"), qint64(1) << 40},
            {QStringLiteral("Ratio"), 0.25},
            {QStringLiteral("Flag"), true},
            {QStringLiteral("When"), kWhen},
            {QStringLiteral("Bytes"), QByteArray("\x00\x01\x02\xff", 4)},
            {QStringLiteral("Paths"), QVariantList{QStringLiteral("a/b"), QStringLiteral("c")}},
            {QStringLiteral("Nested"),
             QVariantMap{{QStringLiteral("Inner"), QVariantList{1, 2.5, QStringLiteral("x")}}}}};
}

void propertyListSeeds() {
    int n = 0;
    // The four values differ in what stands at the top of the list: a full dictionary, an array, a
    // bare string and an empty dictionary. n is raised before it is used, so the files are plist-1
    // to plist-4.
    for (const QVariant& value :
         {QVariant(sampleValues()), QVariant(QVariantList{QStringLiteral("one"), 2, false}),
          QVariant(QStringLiteral("just a string")), QVariant(QVariantMap())})
        seed("binary_plist", QStringLiteral("plist-%1").arg(++n),
             must(archive::binaryPlistFromVariant(value), "property list"));

    archive::KeyedArchiver archiver;
    // encodeValue is the argument of finish, so the values are in the archiver before it is
    // finished.
    seed("keyed_archive", QStringLiteral("values"), archiver.finish(archiver.encodeValue(sampleValues())));
    // On Linux 13 is EACCES. The path added below gives the error a value of its own besides the
    // code, the identifier and the text.
    Error error = Error::posix(13, QStringLiteral("3B0C9E5A-1F27-4D86-A9C4-7E2D5B10F368"),
                               QStringLiteral("Couldn't open the folder"));
    error.with(QStringLiteral("Path"), QStringLiteral("/home/me/Documents"));
    seed("keyed_archive", QStringLiteral("error"), archive::archiveError(error));
}

// Builds one small tree and archives it twice, without a stamp and with one, so that a reader
// meets both forms over the same nodes.
void catalogSeeds() {
    CatalogNode root;
    root.setModDate(kWhen);
    CatalogNode& documents = root.childWithName(QStringLiteral("Documents"));
    documents.setModDate(kWhen.addDays(-3));
    documents.childWithName(QStringLiteral("report.pdf")).setModDate(kWhen.addSecs(-60));
    documents.childWithName(QStringLiteral("写真.jpg")).setModDate(kWhen.addSecs(-61));
    // Only c is given a date on this branch; a and b are left without one, unlike root and
    // Documents.
    CatalogNode& deep = root.childWithName(QStringLiteral("a")).childWithName(QStringLiteral("b"));
    deep.childWithName(QStringLiteral("c")).setModDate(kWhen);
    seed("catalog", QStringLiteral("plain"), archiveCatalog(root));
    CatalogStamp stamp;
    stamp.rootsFingerprint = QStringLiteral("5D1C0A7E");
    // The key is a new unique ID on each run, so the bytes of the stamped seed change from run to
    // run while those fixed above stay the same.
    stamp.volumeIdentities = {{newUniqueID(), QStringLiteral("volume-identity")}};
    seed("catalog", QStringLiteral("stamped"), archiveCatalog(root, stamp));
}

// Creates the store when the path holds none. Both steps go through must, so callers can use the
// context without checking it.
std::unique_ptr<store::ObjectContext> openContext(const QString& path, const store::Model& model) {
    auto opened = must(store::ObjectStore::open(path, model, store::OpenMode::ReadWriteCreate), "store");
    return must(store::ObjectContext::create(opened), "context");
}

// Plays a short run through the engine's own log writer: a script with settings, a run that
// belongs to it, a header, some entries and events, then the end. The log and details files the
// writer leaves behind become the seeds, not the store itself.
void runLogSeeds() {
    const QString storePath = fuzz::scratchFolder() + QStringLiteral("/run/Vorn6Pro.vorndata");
    QDir().mkpath(fuzz::scratchFolder() + QStringLiteral("/run"));
    store::Model model = model::scriptsModelWithClasses();
    // The class has to be set before the context makes any object, because the run is inserted
    // below as a RunLogWriting.
    model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto context = openContext(storePath, model);
    auto* script = context->insertAs<model::RunScript>(QStringLiteral("RunScript"));
    script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
    auto* run = context->insertAs<engine::RunLogWriting>(QStringLiteral("RunLog"));
    run->setToOne(u"parentScript", script);
    // This call answers with a plain yes or no and no error to quote, hence fail and not must.
    if (!run->openLogFileAndWriteHeader()) fail(QStringLiteral("run-log header"));
    run->logDetailsDictionary(QVariantMap{{QStringLiteral("Roots"), QVariantList{QStringLiteral("/a")}}});
    must(context->save(), "run record");

    constexpr quint8 kCopy = 3, kDelete = 4, kErrorAction = 5;
    run->beginLogEntry(QStringLiteral(""), kCopy);
    run->beginLogEntry(QStringLiteral("Documents/report.pdf"), kCopy,
                       {{QStringLiteral("Size"), 1234}});
    // A path outside ASCII and another action than the entry before, so the log holds more than
    // one shape of entry.
    run->beginLogEntry(QStringLiteral("Documents/写真.jpg"), kDelete);
    run->beginLogEntry(QStringLiteral("Other/cut"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{QStringLiteral("Other/cut")}}});
    // On Linux 5 is EIO. This event carries an error, while the one after the next entry is logged
    // with its code alone.
    run->eventWithEventCode(event::kCopyFailed,
                            Error::posix(5, QStringLiteral("C3A1F0B2-7D54-4E19-8B6A-2F9E1D0C4A37")));
    // No path at all, where the four entries before it each pass one.
    run->beginLogEntry(std::nullopt, kCopy);
    run->eventWithEventCode(event::kCopyFailed);
    // The run is ended and saved before either file is read, so the seeds hold a finished run and
    // not one still being written.
    run->endRun();
    run->setResult(0);
    must(context->save(), "finished run");
    const QString log = run->logFilePath().value();
    seed("run_log", QStringLiteral("run"), contentsOf(log));
    seed("details_file", QStringLiteral("details"), contentsOf(run->detailsFilePath().value()));
}

void encryptedSeeds() {
    int n = 0;
    // The lengths are 0, 15, 16 and 100: nothing at all, one short of 16, exactly 16, and a longer
    // text that is no multiple of 16 (6 times 16 and 4 over).
    for (const QByteArray& plain :
         {QByteArray(), QByteArray("fifteen bytes!!"), QByteArray(16, 'x'), QByteArray(100, '\x7f')}) {
        // A cipher is started afresh for each text, which then goes through it in a single process
        // call.
        copier::ForkCipher cipher =
            must(copier::ForkCipher::start("fuzz password", copier::CipherDirection::Encrypt), "cipher");
        // Encrypted output can be longer than its input, so the buffer has kCipherSlack bytes to
        // spare; for the empty text the slack is the whole buffer.
        std::vector<char> out(std::size_t(plain.size()) + copier::CopyBuffers::kCipherSlack);
        const std::size_t written =
            must(cipher.process(plain.constData(), std::size_t(plain.size()), true, out.data()), "encrypt");
        // Only the bytes reported as written are kept, since the rest of the buffer is unused
        // slack.
        seed("encrypted_file", QStringLiteral("copy-%1").arg(++n), QByteArray(out.data(), qsizetype(written)));
    }
    int m = 0;
    // The names cover one extension, two extensions, a leading dot, letters outside ASCII, and the
    // suffix with nothing before it. The first bytes come out as 3, 6, 9, 12 and 15.
    for (const char* name : {"report.pdf.vornencrypted", "photo.tar.gz.vornencrypted", ".hidden.vornencrypted",
                             "写真のフォルダ.vornencrypted", ".vornencrypted"}) {
        ++m;
        // The first byte: how many names the folder has taken already.
        seed("decryption_names", QStringLiteral("name-%1").arg(m), QByteArray(1, char(m * 3)) + name);
    }
    // Each é takes two bytes in UTF-8, so the name is 240 bytes and 18 more for the endings. These
    // 258 bytes are over the 255 that common Linux file systems allow for a name, though it has
    // only 138 characters.
    seed("decryption_names", QStringLiteral("long"),
         QByteArray(1, char(9)) + QString(120, QChar(0x00E9)).toUtf8() + ".pdf.vornencrypted");
}

// Builds the parts of a package first, seeds each to the harness that reads it alone, then puts
// the same parts into a whole package. A change to the rules or aliases here therefore changes
// several harnesses' seeds.
void settingsSeeds() {
    // The first rule holds one inner entry and the second holds two, with the flags set
    // differently, so a reader meets lists of both lengths.
    const QList<app::Vorn5Rule> rules{
        {QStringLiteral("Skip caches"), true, true, false, false, {{1, 2, QStringLiteral("Caches"), 0}}},
        {QStringLiteral("Large"), true, false, true, true,
         {{3, 1, QStringLiteral("1000"), 2}, {4, 0, QStringLiteral("TEXT"), 0}}}};
    const QByteArray rulesList = test::ArchiveBuilder::rulesList(rules);
    seed("rules_list", QStringLiteral("rules"), rulesList);
    const QByteArray alias = test::aliasRecord(QStringLiteral("/home/me/Documents"));
    // This alias is also given /media/disk, where the one before has a path alone.
    const QByteArray mounted = test::aliasRecord(QStringLiteral("/Photos"), QStringLiteral("/media/disk"));
    seed("alias_record", QStringLiteral("startup"), alias);
    seed("alias_record", QStringLiteral("mounted"), mounted);

    // The import harness looks up SourceA, SourceB and RulesList by these very keys, so a renamed
    // key here would leave the alias or rules reading without a seed that gets that far.
    const QVariantMap options{{QStringLiteral("Version"), 7},
                              {QStringLiteral("SynchDir"), 1},
                              {QStringLiteral("ArchMode"), 3},
                              {QStringLiteral("FinishedSound"), QStringLiteral("Ping")},
                              {QStringLiteral("PlayFinishedSound"), true},
                              {QStringLiteral("SourceA"), alias},
                              {QStringLiteral("SourceB"), mounted},
                              {QStringLiteral("RulesList"), rulesList}};
    const QString package = test::writeSettingsPackage(fuzz::scratchFolder(), QStringLiteral("Seed"), options);
    // The harness puts its input in place as DATA.plist inside a package folder, so the seed is
    // that one file and not the folder.
    const QByteArray binary = contentsOf(package + QStringLiteral("/DATA.plist"));
    seed("settings_package", QStringLiteral("binary"), binary);

    // The same options in the XML form the previous version wrote.
    plist_t node = nullptr;
    // node starts out null and is still null when nothing could be parsed, which is what the next
    // line tests.
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &node);
    if (!node) fail(QStringLiteral("package options"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    plist_free(node);
    // The constructor copies the bytes, so the buffer libplist allocated can be freed on the next
    // line.
    const QByteArray xmlBytes(xml, qsizetype(length));
    free(xml);
    seed("settings_package", QStringLiteral("xml"), xmlBytes);
    // The same bytes serve a second harness, because the one for XML lists also reads its input as
    // a settings package.
    seed("xml_plist", QStringLiteral("package"), xmlBytes);

    // The auth file, which only root writes.
    if (::geteuid() == 0) {
        QDir().mkpath(QFileInfo(auth::authFilePath()).path());
        // The three calls put every kind of answer in one file: the setting for all users, a user
        // who has the right and one who hasn't. The harness asks about "nobody", so that name must
        // stay. Without root the whole block is skipped and no auth seed is written.
        must(auth::setAllUsersHaveAuth(false), "auth file");
        must(auth::setUserHasAuth(QStringLiteral("nobody"), true), "auth file");
        must(auth::setUserHasAuth(QStringLiteral("me"), false), "auth file");
        seed("xml_plist", QStringLiteral("auth"), contentsOf(auth::authFilePath()));
    }
}

// Picks a value by the attribute's type, so that a store of any model can be filled without
// knowing its entities.
QVariant sampleOf(const store::Attribute& attribute) {
    switch (attribute.type) {
    case store::AttributeType::String:
        // A name with "uuid" in it, in any case, gets a fresh ID; another gets a text made from
        // its name, so an attribute called title holds "seed title".
        return attribute.name.contains(QStringLiteral("uuid"), Qt::CaseInsensitive)
                   ? newUniqueID()
                   : QStringLiteral("seed %1").arg(attribute.name);
    case store::AttributeType::Bool:
        return true;
    // The value 1 fits each of these widths, signed or unsigned, so they can share one case.
    case store::AttributeType::Int16:
    case store::AttributeType::Int32:
    case store::AttributeType::Int64:
    case store::AttributeType::UInt16:
    case store::AttributeType::UInt32:
    case store::AttributeType::UInt64:
        return 1;
    case store::AttributeType::Double:
        return 1.5;
    case store::AttributeType::Date:
        return kWhen;
    // A real keyed archive and not loose bytes, so code that unarchives the attribute gets past
    // its first checks. The braces give the archiver a scope of its own, which a switch needs for
    // a local with a constructor.
    case store::AttributeType::Binary: {
        archive::KeyedArchiver archiver;
        return archiver.finish(archiver.encodeValue(QVariantMap{{QStringLiteral("seed"), 1}}));
    }
    }
    // An invalid value for a type the switch doesn't name.
    return {};
}

// One object of every entity that can have one, each value set, and each to-one relationship to
// an object of another kind, so that no object contains itself or one of its own kind.
void fillStore(store::ObjectContext& context) {
    // Objects are all inserted first and linked in a second pass, so a relationship can point to
    // an entity that comes later in the model's order.
    std::vector<store::ManagedObject*> objects;
    for (const store::Entity* entity : context.model().entities()) {
        if (entity->isAbstract()) continue;
        store::ManagedObject* object = context.insert(entity->name());
        for (const store::Attribute* attribute : entity->attributes())
            if (!attribute->transient) object->setValue(*attribute, sampleOf(*attribute));
        objects.push_back(object);
    }
    for (store::ManagedObject* object : objects)
        for (const store::Relationship* relationship : object->entity().relationships()) {
            // Kinship is tested both ways. A derived entity pointing at its base is caught by the
            // last test, a base pointing at a derived one by the test before it, and an entity
            // pointing at itself by either.
            if (!relationship->isToOne() || relationship->destination->isKindOf(object->entity()) ||
                object->entity().isKindOf(*relationship->destination))
                continue;
            // The first object that fits is taken, in the model's order. isKindOf lets a concrete
            // entity stand in for an abstract destination, and a relationship no object fits stays
            // unset.
            for (store::ManagedObject* other : objects)
                if (other->entity().isKindOf(*relationship->destination)) {
                    object->setToOne(relationship->name, other);
                    break;
                }
        }
    must(context.save(), "filled store");
}

// Writes one filled store for each script format, the current one included. The models are
// registered first because each is then looked up by its version's name.
void storeSeeds() {
    model::registerModels();
    model::registerEarlierScriptsModels();
    QStringList versions = model::earlierScriptsModelNames();
    versions.append(model::kScriptsModelName);
    for (const QString& version : versions) {
        const QString path = fuzz::scratchFolder() + QStringLiteral("/stores/") + version;
        QDir().mkpath(fuzz::scratchFolder() + QStringLiteral("/stores"));
        {
            // The inner block ends the context before the file is read below, so the bytes are
            // taken from a store this function no longer has open.
            auto context = openContext(path, must(store::ModelRegistry::model(version), "model"));
            fillStore(*context);
            // The first format carried no stamp.
            if (version != QStringLiteral("Scripts_v0"))
                must(context->store()->setMetadataValue(store::kStoreVersionKey, version), "stamp");
        }
        const QByteArray bytes = contentsOf(path);
        seed("store_opening", version, bytes);
        // The migration harness goes no further than the inspection unless the store is older, so
        // one of the current format would be of no use there.
        if (version != model::kScriptsModelName) seed("store_migration", version, bytes);
    }
}

// Records a few events under one root through the monitor's own classes, then seeds the saved
// store file.
void monitorSeeds() {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/monitor-seed");
    {
        auto context = openContext(path, monitor::monitorModelWithClasses());
        auto* info = context->insertAs<monitor::RootInfo>(QStringLiteral("RootInfo"));
        info->setRootUUID(newUniqueID());
        info->setRootPath(QStringLiteral("/data"));
        info->setOwningStorePath(QStringLiteral("/home/me/.local/share/Vorn/Vorn6Pro.vorndata"));
        info->setValidData(true);
        // The data object is attached before the first event is recorded on the root.
        info->setMonitorData(context->insertAs<monitor::FSMonitorData>(QStringLiteral("FSMonitorData")));
        // The events cover creation, change and deletion. Two share the folder Documents, one lies
        // in a folder named outside ASCII, and the last is four levels below /data, so the tree
        // has both breadth and depth.
        info->recordEvent(monitor::kCreated, u"/data/Documents/new.txt");
        info->recordEvent(monitor::kModified, u"/data/Documents/report.pdf");
        info->recordEvent(monitor::kDeleted, u"/data/写真/old.jpg");
        info->recordEvent(monitor::kModified, u"/data/a/b/c/d");
        must(context->save(), "monitor store");
    }
    // Read after the block above has let go of the context, as in storeSeeds.
    seed("monitor_data", QStringLiteral("tree"), contentsOf(path));
}

void previewPageSeeds() {
    // Finished without a single add, which gives a page that has no rows.
    ipc::PackedPreviewPageWriter empty(2, 0);
    seed("preview_page", QStringLiteral("empty"), empty.finish());
    ipc::PackedPreviewPageWriter rows(3, 100);
    // These hold zero bytes, so they can't be measured as C strings: strlen would give 1, 2 and 0.
    // The call to add passes the length 3 itself, the same number the writer was made with.
    const char* held[] = {"\1\0\0", "\1\1\0", "\0\1\1"};
    // The fields repeat at different intervals, so that the twelve rows mix them in many ways. Row
    // 5, for instance, has handle 6, action 5, master copy 2, no user-set action, children and a
    // cause.
    for (int i = 0; i < 12; ++i) {
        ipc::PackedPreviewRow row;
        // Counted from 1, so no row has the handle 0.
        row.handle = quint64(i + 1);
        row.action = i % 7;
        row.reasonCode = i;
        row.masterCopyIdx = quint8(i % 3);
        row.userDidSetAction = i % 4 == 0;
        row.hasChildren = i % 2 == 1;
        const QByteArray name = QStringLiteral("Ünïcødé %1").arg(i).toUtf8();
        // Rows 0, 5 and 10 have a cause; the others pass an empty one.
        const QByteArray cause = i % 5 == 0 ? QByteArray("Permission denied (13)") : QByteArray();
        rows.add(row, name, QByteArrayView(held[i % 3], 3), cause);
    }
    seed("preview_page", QStringLiteral("rows"), rows.finish());
}

} // namespace

// Exits with 2 for wrong usage, 1 when a seed couldn't be made and 0 when all were written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    fuzz::setUpOnce();
    // The argument is in the system's file name encoding, which decodeName turns into the QString
    // that Qt's file classes take.
    gOut = QFile::decodeName(argv[1]);
    try {
        // Deletes the given folder with everything in it, not just earlier seeds, so a seed that
        // is no longer made doesn't linger. It has to come before the first seed is written.
        QDir(gOut).removeRecursively();
        propertyListSeeds();
        catalogSeeds();
        runLogSeeds();
        encryptedSeeds();
        settingsSeeds();
        storeSeeds();
        monitorSeeds();
        previewPageSeeds();
    } catch (const std::exception& e) {
        // The first failure skips the remaining functions; seeds already written stay in the
        // folder, so only an exit code of 0 means a full corpus.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
