#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorn::archive {

// Index of an object in a binary property list's object table.
using PlistRef = std::uint32_t;

// Writes a binary property list (the "bplist00" format) object by object. Strings, integers and
// booleans are stored once however often they are added, so keys and repeated names cost one
// object each; reals, dates, data and UIDs are stored as added (a caller that repeats them
// keeps their references itself). Containers may be reserved first and filled in later, which lets
// a caller hand out a container's reference before its members exist. Linear in the number of
// objects: a catalog of a million folders and files is written in one pass.
class BinaryPlistWriter {
public:
    BinaryPlistWriter();

    PlistRef addString(const QString& value);
    PlistRef addInteger(std::int64_t value);
    // Integers above the signed range take the format's 16-byte form.
    PlistRef addUnsigned(std::uint64_t value);
    PlistRef addReal(double value);
    PlistRef addBool(bool value);
    // A date as seconds since 2001-01-01 00:00:00 UTC.
    PlistRef addDate(double secondsSince2001);
    PlistRef addData(QByteArrayView value);
    PlistRef addUid(std::uint64_t value);

    PlistRef addArray(std::span<const PlistRef> members);
    PlistRef addDictionary(std::span<const PlistRef> keys, std::span<const PlistRef> values);

    // A slot for a container that is filled in later with setArray or setDictionary.
    PlistRef reserve();
    void setArray(PlistRef slot, std::span<const PlistRef> members);
    void setDictionary(PlistRef slot, std::span<const PlistRef> keys,
                       std::span<const PlistRef> values);

    std::size_t objectCount() const { return entries_.size(); }

    // The whole file with top as its root object. Every reserved slot must have been filled.
    QByteArray finish(PlistRef top) const;

private:
    enum class Kind : std::uint8_t { Scalar, Array, Dictionary, Reserved };
    struct Entry {
        std::uint64_t start; // into scalars_ or refs_
        std::uint32_t length;
        Kind kind;
    };

    PlistRef addScalar(QByteArrayView encoded, bool shared);
    PlistRef appendEntry(Entry entry);
    void fillContainer(PlistRef slot, Kind kind, std::span<const PlistRef> first,
                       std::span<const PlistRef> second);
    QByteArrayView scalarBytes(const Entry& entry) const;
    void growIndex();

    std::string scalars_;
    std::vector<PlistRef> refs_;
    std::vector<Entry> entries_;
    // Open-addressed set of the shared scalars, for storing each of them once.
    std::vector<PlistRef> index_;
    std::size_t indexed_ = 0;
    std::string scratch_;
};

} // namespace vorn::archive
