/*
 * Builds the binary test data that stands for an earlier version's settings: alias records, keyed
 * archives and packages on disk. ArchiveBuilder's adding methods append a spec and answer its
 * index, and that index is the number other objects refer to it by. finish() then turns the specs,
 * in the same order, into a binary property list and puts the class entries behind them.
 * rulesList() drives a builder of its own through these steps, while aliasRecord() and
 * writeSettingsPackage() stand alone.
 */
#include "SettingsPackageWriter.h"

#include "core/archive/BinaryPlistWriter.h"
#include "core/archive/PropertyListEncoding.h"

#include <QDir>
#include <QFile>

namespace vorn::test {

namespace {

// Writes the low 16 bits, high byte first, over two bytes that must already exist: 0x1234 at 6
// puts 0x12 at 6 and 0x34 at 7. Nothing is inserted, so the offsets of the other fields hold.
void put16(QByteArray& bytes, qsizetype at, int value) {
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

// An item is a tag, a length and the data, padded to an even size. The length leaves the padding
// out: "Documents" is stored with length 9 but takes 4 + 10 bytes, so a reader has to round up to
// find the next item.
void appendItem(QByteArray& record, int tag, const QByteArray& data) {
    QByteArray header(4, 0);
    put16(header, 0, tag & 0xFFFF);
    put16(header, 2, int(data.size()));
    record += header + data;
    if (data.size() % 2) record += '\0';
}

} // namespace

QByteArray aliasRecord(const QString& pathOnVolume, const QString& mountPoint) {
    // The items start right behind this block, at offset 150; header fields not set below stay
    // zero.
    QByteArray record(150, '\0');
    put16(record, 6, 2); // version
    put16(record, 8, 1); // a folder
    record[10] = 4;      // the volume's name, a Pascal string
    // Four bytes replace four, matching the length byte before them, so the block keeps its size.
    record.replace(11, 4, "Disk");
    // A tag the reader passes over, of odd length to be padded.
    appendItem(record, 0, "Documents");
    appendItem(record, 18, pathOnVolume.toUtf8());
    // For the startup volume the item is left out altogether, not written empty.
    if (!mountPoint.isEmpty()) appendItem(record, 19, mountPoint.toUtf8());
    // The end marker, FF FF with length 0, must be the last item.
    appendItem(record, -1, {});
    // The total is known only now. For the path "a/b" without a mount point it is 150 + 14 + 8 + 4
    // = 176.
    put16(record, 4, int(record.size()));
    return record;
}

// Takes number 0 for "$null", so the first object a test adds is number 1.
ArchiveBuilder::ArchiveBuilder() {
    specs_.push_back({Spec::Null, {}, {}, {}});
}

// Equal texts are not merged: adding one twice gives two objects with numbers of their own.
std::uint64_t ArchiveBuilder::string(const QString& text) {
    specs_.push_back({Spec::String, text, {}, {}});
    return specs_.size() - 1;
}

// The field keys are kept as bare pointers until finish() reads them, so they must live that long;
// string literals do. References among the fields are not checked.
std::uint64_t ArchiveBuilder::object(const QString& className, std::vector<Field> fields) {
    specs_.push_back({Spec::Object, className, std::move(fields), {}});
    return specs_.size() - 1;
}

std::uint64_t ArchiveBuilder::array(std::vector<std::uint64_t> members, const QString& className) {
    specs_.push_back({Spec::Array, className, {}, std::move(members)});
    return specs_.size() - 1;
}

// Replaces the members instead of adding to them. As the array has its number by then, it can be
// made to contain itself or an object added after it. A number that was never given out throws
// std::out_of_range.
void ArchiveBuilder::setArrayMembers(std::uint64_t array, std::vector<std::uint64_t> members) {
    specs_.at(array).members = std::move(members);
}

// Leaves the builder unchanged, so one builder can be finished several times, with different
// roots. Both the root and the references are written as given, even if no such object exists.
QByteArray ArchiveBuilder::finish(std::uint64_t root) const {
    using archive::PlistRef;
    archive::BinaryPlistWriter writer;
    std::vector<PlistRef> objects;
    // The class entries come after the objects, one per class name.
    std::vector<QString> classNames;
    // Gives a class its number before its entry is written. With 5 specs the first name met gets
    // 5, the next one 6, and the first again 5 when it recurs.
    const auto classUid = [&](const QString& name) {
        for (size_t i = 0; i < classNames.size(); ++i)
            if (classNames[i] == name) return specs_.size() + i;
        classNames.push_back(name);
        return specs_.size() + classNames.size() - 1;
    };
    const PlistRef classKey = writer.addString(QStringLiteral("$class"));
    // Each spec must add exactly one entry to objects, in order; otherwise every later reference
    // and all class numbers would point at the wrong entry.
    for (const Spec& spec : specs_) {
        switch (spec.kind) {
        case Spec::Null: objects.push_back(writer.addString(QStringLiteral("$null"))); break;
        case Spec::String: objects.push_back(writer.addString(spec.text)); break;
        case Spec::Object: {
            std::vector<PlistRef> keys{classKey}, values{writer.addUid(classUid(spec.text))};
            for (const Field& field : spec.fields) {
                keys.push_back(writer.addString(QString::fromLatin1(field.key)));
                // The variant's type decides the form: unsigned is a reference, signed a plain
                // integer, and the rest a boolean.
                if (const auto* uid = std::get_if<std::uint64_t>(&field.value))
                    values.push_back(writer.addUid(*uid));
                else if (const auto* number = std::get_if<std::int64_t>(&field.value))
                    values.push_back(writer.addInteger(*number));
                else
                    values.push_back(writer.addBool(std::get<bool>(field.value)));
            }
            objects.push_back(writer.addDictionary(keys, values));
            break;
        }
        case Spec::Array: {
            std::vector<PlistRef> members;
            for (std::uint64_t member : spec.members)
                members.push_back(writer.addUid(member));
            // An array is archived as an object too: a dictionary with its class and the list of
            // references.
            const PlistRef keys[] = {classKey, writer.addString(QStringLiteral("NS.objects"))};
            const PlistRef values[] = {writer.addUid(classUid(spec.text)), writer.addArray(members)};
            objects.push_back(writer.addDictionary(keys, values));
            break;
        }
        }
    }
    // Same order as classUid numbered them, so entry i lands at specs_.size() + i. No name can be
    // added any more at this point.
    for (size_t i = 0; i < classNames.size(); ++i) {
        const PlistRef chain[] = {writer.addString(classNames[i]),
                                  writer.addString(QStringLiteral("NSObject"))};
        const PlistRef keys[] = {writer.addString(QStringLiteral("$classname")),
                                 writer.addString(QStringLiteral("$classes"))};
        const PlistRef values[] = {writer.addString(classNames[i]), writer.addArray(chain)};
        objects.push_back(writer.addDictionary(keys, values));
    }
    const PlistRef topKeys[] = {writer.addString(QStringLiteral("root"))};
    const PlistRef topValues[] = {writer.addUid(root)};
    const PlistRef keys[] = {writer.addString(QStringLiteral("$archiver")),
                             writer.addString(QStringLiteral("$version")),
                             writer.addString(QStringLiteral("$top")),
                             writer.addString(QStringLiteral("$objects"))};
    const PlistRef values[] = {writer.addString(QStringLiteral("NSKeyedArchiver")),
                               writer.addInteger(100000), writer.addDictionary(topKeys, topValues),
                               writer.addArray(objects)};
    return writer.finish(writer.addDictionary(keys, values));
}

// Works from the inside out, since a field needs the number of what it refers to. One rule with
// one criterion gives: key text 1, criterion 2, rule name 3, criteria array 4, rule 5, outer array
// 6. The classes follow as RuleCriterion 7, NSMutableArray 8 and Rule 9.
QByteArray ArchiveBuilder::rulesList(const QList<app::Vorn5Rule>& rules) {
    ArchiveBuilder archive;
    std::vector<std::uint64_t> ruleUids;
    for (const app::Vorn5Rule& rule : rules) {
        std::vector<std::uint64_t> criteria;
        // The casts to a signed type make these fields integers; only what goes through ref()
        // becomes a reference.
        for (const app::Vorn5RuleCriterion& c : rule.criteria)
            criteria.push_back(archive.object(
                QStringLiteral("RuleCriterion"),
                {{"attr", std::int64_t(c.attr)},
                 {"rel", std::int64_t(c.rel)},
                 {"key", ref(archive.string(c.key))},
                 {"unit", std::int64_t(c.unit)}}));
        ruleUids.push_back(archive.object(
            QStringLiteral("Rule"),
            {{"RuleName", ref(archive.string(rule.name))},
             {"RuleActive", rule.active},
             {"RuleMatchAllCriteria", rule.matchAllCriteria},
             {"RuleExcludeIfMatch", rule.excludeIfMatch},
             {"RuleMatchBothSources", rule.matchBothSources},
             {"RuleCriteria", ref(archive.array(criteria, QStringLiteral("NSMutableArray")))}}));
    }
    return archive.finish(archive.array(ruleUids, QStringLiteral("NSMutableArray")));
}

// Answers an empty string when the options can't be encoded or the file can't be opened, which
// also covers a folder that could not be made. An existing DATA.plist is overwritten.
QString writeSettingsPackage(const QString& folder, const QString& name, const QVariantMap& options) {
    const QString package = folder + QLatin1Char('/') + name + QStringLiteral(".vrnd");
    QDir().mkpath(package);
    QFile file(package + QStringLiteral("/DATA.plist"));
    auto bytes = archive::binaryPlistFromMap(options);
    if (!bytes.ok() || !file.open(QIODevice::WriteOnly)) return {};
    file.write(*bytes);
    return package;
}

} // namespace vorn::test
