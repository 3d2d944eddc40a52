#include "core/catalog/CatalogTreeReader.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiveFormat.h"
#include "core/catalog/CatalogArchive.h"
#include "core/catalog/CatalogKeys.h"
#include "core/catalog/CatalogMemory.h"
#include "core/util/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn {

using archive::KeyedUnarchiver;
using archive::kNullUid;
using archive::Uid;

using namespace catalogKeys;

namespace {

constexpr const char* kLocNotNode = "886DCE7A-2ECD-4A83-9A2F-35E7886089FD";
constexpr const char* kLocShared = "20AE0AE2-133F-47F4-8ECF-F117D9C2424A";
constexpr const char* kLocDepth = "381975DD-255A-4B37-8B8F-852146558028";
constexpr const char* kLocChildren = "1F3D1DAE-9516-499B-BDC5-E9E92BB8FFF4";
constexpr const char* kLocMemory = "69AEC294-5E43-4F55-BC31-1356FCA6EE56";

// Below this many objects one thread reads the tree: starting others would cost more than
// they save.
constexpr std::uint64_t kObjectsForThreads = 40000;
// The most threads that read one tree, and how many subtrees are handed out among them, so that
// one large subtree doesn't leave the others idle for long. A run waits for its catalog before
// it scans, so the reading may take every core it may run on, up to this many.
constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kSubtreesPerThread = 16;

struct Pending {
    Uid uid;
    CatalogNode* node;
    int depth;
};

// What the threads reading one tree share: every node and children dictionary may be met once,
// as a second meeting is a cycle or a shared subtree, neither of which a catalog written by us
// contains; and the first error any of them met, which stops the others.
class SharedReading {
public:
    explicit SharedReading(std::uint64_t objects) : seen_(std::size_t(objects)) {}

    Status visit(Uid uid) {
        if (seen_[uid].exchange(true, std::memory_order_relaxed))
            return archive::corruptArchive(kLocShared,
                                           QStringLiteral("object %1 is reached twice").arg(uid));
        return {};
    }

    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    void fail(Error error) {
        const std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(error);
        failed_.store(true, std::memory_order_relaxed);
    }
    const std::optional<Error>& error() const { return error_; }

private:
    // One flag an object, in memory of their own faulted in by one call: cleared a page fault at
    // a time, the flags of a large catalog held up every thread that reads it.
    class Flags {
    public:
        explicit Flags(std::size_t count) : bytes_(std::max<std::size_t>(count, 1)) {
            void* map = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED) throw std::bad_alloc();
            // Only advice: without it the pages fault in as they are cleared.
            (void)::madvise(map, bytes_, MADV_POPULATE_WRITE);
            flags_ = new (map) std::atomic<bool>[bytes_];
        }
        ~Flags() { ::munmap(flags_, bytes_); }
        Flags(const Flags&) = delete;
        Flags& operator=(const Flags&) = delete;
        std::atomic<bool>& operator[](std::size_t i) { return flags_[i]; }

    private:
        static_assert(sizeof(std::atomic<bool>) == 1 &&
                      std::is_trivially_destructible_v<std::atomic<bool>>);
        std::size_t bytes_;
        std::atomic<bool>* flags_;
    };
    Flags seen_;
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::optional<Error> error_;
};

// What one thread knows while it reads nodes the quick way: under which references the keys
// were found, which references stand for the class entries of a node, a date and a dictionary
// and for "$null" (an archive refers to each through one object), and room for references and
// names used again node after node.
class QuickReading {
public:
    explicit QuickReading(const KeyedUnarchiver& unarchiver)
        : unarchiver_(unarchiver), plist_(unarchiver.plist()) {}

    // The node's date and children as readNode reads them the long way; false where it has
    // more to say.
    bool readNode(Uid uid, QDateTime& date, Uid& children) {
        archive::PlistObject node;
        Uid dateUid = kNullUid;
        return unarchiver_.readObject(uid, node) && isKind(node, nodeClass_, kClassName) &&
               readReference(node, modDateKey_, dateUid) && readDate(dateUid, date) &&
               readReference(node, childrenKey_, children);
    }

    // The names and nodes of a children dictionary, as readNode reads them the long way.
    bool readChildren(Uid uid) {
        archive::PlistObject dictionary, keys, values;
        std::uint64_t keysRef = 0, valuesRef = 0;
        return unarchiver_.readObject(uid, dictionary) &&
               isKind(dictionary, dictionaryClass_, archive::keyed::kNSDictionary) &&
               valueOf(dictionary, keysKey_, keysRef) &&
               valueOf(dictionary, objectsKey_, valuesRef) && plist_.read(keysRef, keys) &&
               plist_.read(valuesRef, values) && keys.count == values.count &&
               readReferences(keys, keys_) && readReferences(values, values_);
    }
    std::vector<Uid>& keys() { return keys_; }
    std::vector<Uid>& values() { return values_; }

    // A child's name, as decodeString decodes and counts it.
    bool readName(Uid uid) {
        if (!unarchiver_.readString(uid, name_)) return false;
        if (name_.utf16) {
            wide_.resize(std::size_t(name_.count));
            for (std::size_t i = 0; i < wide_.size(); ++i)
                wide_[i] = char16_t((name_.bytes[2 * i] << 8) | name_.bytes[2 * i + 1]);
        }
        return true;
    }
    // The child of the name read made in parent; null where parent has one of that name.
    CatalogNode* addNamed(CatalogNode& parent) const {
        if (name_.utf16) return parent.addReadChild(QStringView(wide_));
        return parent.addReadChild(
            QLatin1StringView(reinterpret_cast<const char*>(name_.bytes), qsizetype(name_.count)));
    }
    QString name() const { return name_.string(); }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    // A reference known to stand for an object read before.
    struct Known {
        std::uint64_t ref = kNone;
    };
    // A key, and the reference it was last found under.
    struct Key {
        const char* text;
        std::uint64_t ref = kNone;
    };

    // The reference of the value under key, as KeyedObjectView::member finds it: under the
    // reference the key was found under before, or the one the long way found it under since.
    bool valueOf(const archive::PlistObject& dictionary, Key& key, std::uint64_t& ref) const {
        for (;;) {
            for (std::uint64_t i = 0; i < dictionary.count; ++i)
                if (dictionary.key(i) == key.ref) {
                    ref = dictionary.value(i);
                    return true;
                }
            std::uint64_t known = kNone;
            if (!plist_.knownKey(key.text, known) || known == key.ref) return false;
            key.ref = known;
        }
    }
    bool isKind(const archive::PlistObject& object, Known& known, const char* className) {
        std::uint64_t ref = 0;
        if (object.type != archive::PlistType::Dictionary || !valueOf(object, classKey_, ref))
            return false;
        if (ref == known.ref) return true;
        Uid cls = 0;
        if (!plist_.readUid(ref, cls) || !unarchiver_.readIsKindOf(cls, className)) return false;
        known.ref = ref;
        return true;
    }
    // An object reference, as KeyedObjectView::objectMember reads it.
    bool readUid(std::uint64_t ref, Uid& uid) {
        if (ref == null_.ref) {
            uid = kNullUid;
            return true;
        }
        if (!plist_.readUid(ref, uid) || uid >= unarchiver_.objectCount()) return false;
        if (uid == kNullUid) null_.ref = ref;
        return true;
    }
    bool readReference(const archive::PlistObject& object, Key& key, Uid& uid) {
        std::uint64_t ref = 0;
        return valueOf(object, key, ref) && readUid(ref, uid);
    }
    // As KeyedObjectView::referenceArrayMember reads them.
    bool readReferences(const archive::PlistObject& array, std::vector<Uid>& uids) {
        if (array.type != archive::PlistType::Array) return false;
        uids.resize(std::size_t(array.count));
        for (std::size_t i = 0; i < uids.size(); ++i)
            if (!readUid(array.member(i), uids[i])) return false;
        return true;
    }
    // As KeyedUnarchiver::decodeDate reads it.
    bool readDate(Uid uid, QDateTime& date) {
        if (uid == kNullUid) {
            date = QDateTime();
            return true;
        }
        archive::PlistObject object, time;
        std::uint64_t timeRef = 0;
        if (!unarchiver_.readObject(uid, object)) return false;
        double seconds = 0;
        if (object.type == archive::PlistType::Date) {
            seconds = object.real;
        } else if (!isKind(object, dateClass_, archive::keyed::kNSDate) ||
                   !valueOf(object, timeKey_, timeRef) || !plist_.read(timeRef, time)) {
            return false;
        } else if (time.type == archive::PlistType::Real) {
            seconds = time.real;
        } else if (time.type == archive::PlistType::Integer && !time.integerIsUnsigned) {
            seconds = double(time.integer);
        } else {
            return false;
        }
        const std::optional<qint64> ms = archive::msecsFromAbsoluteTime(seconds);
        if (!ms) return false;
        date = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        return true;
    }

    const KeyedUnarchiver& unarchiver_;
    const archive::BinaryPlistReader& plist_;
    Key classKey_{archive::keyed::kClassKey}, modDateKey_{kModDateKey},
        childrenKey_{kChildrenKey}, timeKey_{archive::keyed::kTimeKey},
        keysKey_{archive::keyed::kKeysKey}, objectsKey_{archive::keyed::kObjectsMemberKey};
    Known nodeClass_, dateClass_, dictionaryClass_, null_;
    std::vector<Uid> keys_, values_;
    archive::PlistObject name_;
    std::u16string wide_;
};

Error nameTwice(QStringView name) {
    return archive::corruptArchive(
        kLocChildren, QStringLiteral("name \"%1\" appears twice").arg(name));
}

// Reads one node: its date, and its children, which are made and queued behind it. Each part is
// read the quick way first, and the long way where that has more to say, which tells what is
// wrong with damaged input.
template <typename Queue>
Status readNode(const KeyedUnarchiver& unarchiver, QuickReading& quick, SharedReading& shared,
                const Pending& current, Queue& queue) {
    if (current.depth > kMaxCatalogDepth)
        return archive::corruptArchive(kLocDepth, QStringLiteral("catalog nested too deeply"));
    if (Status s = shared.visit(current.uid); !s) return s.error();

    QDateTime date;
    Uid childrenUid = kNullUid;
    if (!quick.readNode(current.uid, date, childrenUid)) {
        Result<archive::KeyedObjectView> node = unarchiver.keyedObject(current.uid);
        if (!node) return node.error();
        if (!node->isKindOf(kClassName))
            return archive::corruptArchive(
                kLocNotNode, QStringLiteral("object %1 is not a catalog node").arg(current.uid));
        Result<Uid> dateUid = node->objectMember(kModDateKey);
        if (!dateUid) return dateUid.error();
        Result<QDateTime> read = unarchiver.decodeDate(*dateUid);
        if (!read) return read.error();
        date = *read;
        Result<Uid> children = node->objectMember(kChildrenKey);
        if (!children) return children.error();
        childrenUid = *children;
    }
    current.node->setReadModDate(date);
    if (childrenUid == kNullUid) return {};

    if (Status s = shared.visit(childrenUid); !s) return s.error();
    if (!quick.readChildren(childrenUid)) {
        Result<archive::KeyedObjectView> children = unarchiver.keyedObject(childrenUid);
        if (!children) return children.error();
        if (!children->isKindOf(archive::keyed::kNSDictionary))
            return archive::corruptArchive(
                kLocChildren,
                QStringLiteral("children of %1 are not a dictionary").arg(current.uid));
        Result<std::vector<Uid>> keys = children->referenceArrayMember(archive::keyed::kKeysKey);
        if (!keys) return keys.error();
        Result<std::vector<Uid>> values =
            children->referenceArrayMember(archive::keyed::kObjectsMemberKey);
        if (!values) return values.error();
        if (keys->size() != values->size())
            return archive::corruptArchive(
                kLocChildren, QStringLiteral("children of %1 are unbalanced").arg(current.uid));
        quick.keys() = std::move(keys).value();
        quick.values() = std::move(values).value();
    }
    const std::vector<Uid>& keys = quick.keys();
    const std::vector<Uid>& values = quick.values();

    CatalogNode& parent = *current.node;
    if (!keys.empty()) parent.reserveChildren(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CatalogNode* child = nullptr;
        if (quick.readName(keys[i])) {
            if (!(child = quick.addNamed(parent))) return nameTwice(quick.name());
        } else {
            Result<QString> name = unarchiver.decodeString(keys[i]);
            if (!name) return name.error();
            if (!(child = parent.addReadChild(*name))) return nameTwice(*name);
        }
        queue.push_back({values[i], child, current.depth + 1});
    }
    return {};
}

// Calls nodesRead once every kNodesBetweenCalls nodes per reading thread, the nodes of all of
// them counted together: each call hands back what every thread had faulted in, so calls made
// by each thread on its own, close together, had them all fault the same pages in again and
// again. Each thread adds its count to the total a batch at a time, so as not to fight over it.
class NodeCounter {
public:
    NodeCounter(const std::function<void()>& nodesRead, std::atomic<std::uint64_t>& total,
                std::uint64_t between)
        : nodesRead_(nodesRead), total_(total), between_(between) {}
    void count() {
        if (!nodesRead_ || ++read_ < kBatch) return;
        const std::uint64_t before = total_.fetch_add(read_, std::memory_order_relaxed);
        const std::uint64_t after = before + std::exchange(read_, 0);
        if (before / between_ != after / between_) nodesRead_();
    }

private:
    static constexpr std::uint64_t kBatch = 256;
    const std::function<void()>& nodesRead_;
    std::atomic<std::uint64_t>& total_;
    const std::uint64_t between_;
    std::uint64_t read_ = 0;
};

// Subtrees handed out to the threads that read them, each read depth first with a work list,
// so that a deep tree can't exhaust the stack.
class SubtreeReading {
public:
    SubtreeReading(std::vector<Pending> subtrees, SharedReading& shared, unsigned threads,
                   const std::function<void()>& nodesRead)
        : subtrees_(std::move(subtrees)), shared_(shared), threaded_(threads > 1),
          nodesRead_(nodesRead), between_(kNodesBetweenCalls * threads) {}

    // Reads subtrees until none is left or a thread failed; a failure is told to the others.
    void readWith(const KeyedUnarchiver& unarchiver) {
        const Status read = archive::withinMemory(kLocMemory, [&]() -> Status {
            std::optional<catalogMemory::OwnPool> own;
            if (threaded_) own.emplace();
            std::vector<Pending> pending;
            QuickReading quick(unarchiver);
            NodeCounter counter(nodesRead_, nodesReadTotal_, between_);
            for (std::size_t i = next_++; i < subtrees_.size() && !shared_.failed(); i = next_++) {
                pending.assign(1, subtrees_[i]);
                while (!pending.empty()) {
                    const Pending current = pending.back();
                    pending.pop_back();
                    if (Status s = readNode(unarchiver, quick, shared_, current, pending); !s)
                        return s;
                    counter.count();
                }
            }
            return {};
        });
        if (!read) shared_.fail(read.error());
    }

private:
    const std::vector<Pending> subtrees_;
    std::atomic<std::size_t> next_{0};
    SharedReading& shared_;
    const bool threaded_;
    const std::function<void()>& nodesRead_;
    const std::uint64_t between_;
    std::atomic<std::uint64_t> nodesReadTotal_{0};
};

} // namespace

Result<std::uint64_t> readCatalogTree(const QByteArray& bytes, const KeyedUnarchiver& unarchiver,
                                      CatalogNode& root, const std::function<void()>& nodesRead) {
    SharedReading shared(unarchiver.objectCount());
    const unsigned threads = unarchiver.objectCount() < kObjectsForThreads
                                 ? 1
                                 : std::clamp(usableCores(), 1u, kMaxThreads);

    // Breadth first from the top until there are subtrees enough to share out.
    std::deque<Pending> queue{{unarchiver.rootUid(), &root, 0}};
    QuickReading quick(unarchiver);
    while (threads > 1 && !queue.empty() && queue.size() < threads * kSubtreesPerThread) {
        const Pending current = queue.front();
        queue.pop_front();
        if (Status s = readNode(unarchiver, quick, shared, current, queue); !s)
            return s.error();
    }
    SubtreeReading reading(std::vector<Pending>(queue.begin(), queue.end()), shared, threads,
                           nodesRead);

    // Readers of their own for the other threads; those that can't be had leave the work to
    // the ones that are.
    std::vector<KeyedUnarchiver> readers;
    std::vector<std::thread> started;
    for (unsigned i = 1; i < threads; ++i) {
        Result<KeyedUnarchiver> reader = KeyedUnarchiver::open(bytes);
        if (!reader) break;
        readers.push_back(std::move(reader).value());
    }
    started.reserve(readers.size());
    for (const KeyedUnarchiver& reader : readers) {
        try {
            started.emplace_back([&reading, &reader] { reading.readWith(reader); });
        } catch (const std::exception&) {
            break;
        }
    }
    reading.readWith(unarchiver);
    for (std::thread& thread : started)
        thread.join();
    if (shared.failed()) return *shared.error();

    std::uint64_t decoded = 0;
    for (const KeyedUnarchiver& reader : readers)
        decoded += reader.decodedBytes();
    return decoded;
}

} // namespace vorn
