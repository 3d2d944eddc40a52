#pragma once

#include "core/archive/BinaryPlistReader.h"
#include "core/archive/ErrorArchive.h"
#include "core/archive/KeyedArchiver.h"
#include "core/util/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorn::archive {

class KeyedUnarchiver;

// A keyed-coded object of an archive: a dictionary with "$class". Its members are read by key;
// every object reference is checked to lie inside the archive. Keys are string literals: the
// reader remembers the keys it has found by address.
class KeyedObjectView {
public:
    KeyedObjectView() = default;

    // The class name and its ancestors as archived, most derived first.
    const QStringList& classes() const { return *classes_; }
    // Whether the object's class is, or descends from, className (a string literal: the answer
    // is remembered by its address, as keys are).
    bool isKindOf(const char* className) const;

    // The member's raw value, or nothing when the key is absent.
    Result<std::optional<PlistObject>> member(const char* key) const;
    // An object reference; kNullUid when the key is absent or holds "$null".
    Result<Uid> objectMember(const char* key) const;
    Result<std::optional<std::int64_t>> integerMember(const char* key) const;
    Result<std::optional<double>> realMember(const char* key) const;
    // An array of object references (as "NS.keys" and "NS.objects" hold).
    Result<std::vector<Uid>> referenceArrayMember(const char* key) const;

private:
    friend class KeyedUnarchiver;
    const KeyedUnarchiver* owner_ = nullptr;
    Uid uid_ = 0;
    PlistObject dict_;
    const QStringList* classes_ = nullptr;
};

// Reads a keyed archive written by KeyedArchiver or by another keyed archiver. Opening checks the
// layout ("$archiver", "$version", "$top", "$objects" starting with "$null"); decoding checks that
// every reference is in range, that no object contains itself and that nesting stays within
// kMaxValueDepth, so damaged input gives a corrupt-archive error and never a crash.
//
// Each object is decoded once and shared by every reference to it. The decoded size counts what
// the values hold as if every reference had its own copy (what a reader that prints or copies
// them pays), and so do the class names of every class entry; above kDecodeBudgetBase +
// kDecodeBudgetPerByte bytes per byte of input the archive is refused as corrupt, as is one that
// runs the process out of memory.
class KeyedUnarchiver {
public:
    static constexpr int kMaxValueDepth = 512;
    // The most classes a class entry's "$classes" may name: a class and its ancestors.
    static constexpr std::uint64_t kMaxClassChain = 64;
    static constexpr std::uint64_t kDecodeBudgetBase = 4u << 20;
    static constexpr std::uint64_t kDecodeBudgetPerByte = 32;

    static Result<KeyedUnarchiver> open(QByteArray bytes);

    KeyedUnarchiver(KeyedUnarchiver&&) noexcept;
    KeyedUnarchiver& operator=(KeyedUnarchiver&&) noexcept;
    ~KeyedUnarchiver();

    Uid rootUid() const { return root_; }
    std::uint64_t objectCount() const { return objects_.count; }

    Result<PlistObject> objectAt(Uid uid) const;
    Result<KeyedObjectView> keyedObject(Uid uid) const;

    // The inverse of KeyedArchiver::encodeValue: strings, numbers, booleans, dates (QDateTime),
    // data (QByteArray), arrays (QVariantList), dictionaries (QVariantMap) and errors
    // (vorn::Error). "$null" gives an invalid QVariant.
    Result<QVariant> decodeValue(Uid uid);
    Result<QString> decodeString(Uid uid) const;
    // A null reference gives an invalid date.
    Result<QDateTime> decodeDate(Uid uid) const;
    Result<UnarchivedError> decodeError(Uid uid);

    // The property list the archive is read from.
    const BinaryPlistReader& plist() const { return *reader_; }

    // Quick reads for a reader that decodes many objects of one known shape (a catalog). Each
    // gives what its counterpart above gives, or false, having changed nothing, where that one
    // has more to say: an error, or a shape it reads the long way.
    // The object at uid, as objectAt gives it.
    bool readObject(Uid uid, PlistObject& o) const {
        return uid < objects_.count && reader_->read(objects_.member(uid), o);
    }
    // Whether the class entry at classUid is, or descends from, className (as isKindOf says).
    bool readIsKindOf(Uid classUid, const char* className) const;
    // The string object at uid, counted as decodeString counts it; its characters are in o.
    bool readString(Uid uid, PlistObject& o) const;

    // The decoded size so far, and the most the archive may decode to.
    std::uint64_t decodedBytes() const { return decodedBytes_; }
    std::uint64_t decodeBudget() const { return decodeBudget_; }

private:
    friend class KeyedObjectView;
    struct ClassInfo {
        QStringList chain;
    };

    KeyedUnarchiver() = default;
    static Result<KeyedUnarchiver> openBytes(QByteArray bytes);
    Result<const QStringList*> classesOf(Uid classUid) const;
    bool chainIsKindOf(const QStringList* chain, const char* className) const;
    // The view of the object at uid, already read as o.
    Result<KeyedObjectView> keyedObjectRead(Uid uid, const PlistObject& o) const;
    Result<QVariant> decodeValueAt(Uid uid, int depth);
    Result<QVariant> decodeKeyedValue(Uid uid, const KeyedObjectView& object, int depth);
    Result<UnarchivedError> decodeErrorAt(Uid uid, int depth);
    Result<QString> decodeStringUncached(Uid uid) const;
    Status enter(Uid uid, int depth);
    void leave(Uid uid);
    // Counts bytes of decoded size; a corrupt-archive error once the budget is spent.
    Status charge(std::uint64_t bytes) const;
    bool withinBudget(std::uint64_t bytes) const { return bytes <= decodeBudget_ - decodedBytes_; }
    // A value met before, counted again at its full size.
    Result<std::optional<QVariant>> reuse(Uid uid) const;
    void remember(Uid uid, const QVariant& value, std::uint64_t size) const;

    std::unique_ptr<BinaryPlistReader> reader_;
    PlistObject objects_;
    Uid root_ = 0;
    mutable std::unordered_map<Uid, std::unique_ptr<ClassInfo>> classes_;
    mutable Uid lastClassUid_ = 0;
    mutable const QStringList* lastClasses_ = nullptr;
    // The last answers of chainIsKindOf: a catalog asks the same few of every node.
    struct KindAnswer {
        const QStringList* chain = nullptr;
        const char* className = nullptr;
        bool kind = false;
    };
    mutable std::array<KindAnswer, 4> kindAnswers_{};
    mutable std::size_t nextKindAnswer_ = 0;
    // Objects already decoded with their decoded sizes, so that an object shared by several
    // others is read once and its value shared.
    struct Decoded {
        QVariant value;
        std::uint64_t size = 0;
    };
    mutable std::unordered_map<Uid, Decoded> decoded_;
    mutable std::uint64_t decodedBytes_ = 0;
    std::uint64_t decodeBudget_ = kDecodeBudgetBase;
    std::vector<bool> inProgress_;
};

} // namespace vorn::archive
