#include "engine/items/CopyFacts.h"

#include "core/util/NameBytes.h"

#include <QFile>

namespace vorn::engine {

namespace {

// The path as QFile::decodeName gives it, into text whose memory is kept. Most paths are plain
// ASCII, which is widened in place; others go through the decoder.
void decodePathInto(const std::string& path, QString& text) {
    text.resize(qsizetype(path.size()));
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    for (const char c : path) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            text = QFile::decodeName(path.c_str());
            return;
        }
        *to++ = char16_t(c);
    }
}

} // namespace

CopyFacts CopyFacts::of(const fs::ItemAttributes* attributes, const QString& pathWhenAbsent) {
    CopyFacts facts;
    fill(facts, attributes, pathWhenAbsent);
    return facts;
}

void CopyFacts::fill(CopyFacts& facts, const fs::ItemAttributes* attributes,
                     const QString& pathWhenAbsent) {
    if (!attributes) {
        facts = CopyFacts();
        facts.path_ = pathWhenAbsent;
        return;
    }
    facts.exists = true;
    facts.kind = attributes->kind();
    facts.isPackage = attributes->isPackage();
    facts.modDate = attributes->modTime().toComparedDate();
    facts.pathFrom_ = attributes;
    facts.absentIn_ = nullptr;
}

void CopyFacts::fillAbsent(CopyFacts& facts, const fs::ItemAttributes* parent,
                           std::string_view nativeName) {
    facts.exists = false;
    facts.kind = fs::ItemKind::File;
    facts.isPackage = false;
    facts.modDate = ComparedDate();
    facts.pathFrom_ = nullptr;
    facts.path_.clear();
    facts.absentIn_ = parent;
    facts.absentName_ = nativeName;
}

const QString& CopyFacts::path() const {
    if (pathFrom_) {
        decodePathInto(pathFrom_->nativePath(), path_);
        pathFrom_ = nullptr;
    }
    if (absentIn_) {
        // The name keeps every byte as the run log does, the parent's path as the file system's
        // names are decoded.
        decodePathInto(absentIn_->nativePath(), path_);
        path_ += QLatin1Char('/');
        path_ += nameBytesToText(QByteArrayView(absentName_.data(), qsizetype(absentName_.size())));
        absentIn_ = nullptr;
    }
    return path_;
}

void CopyFacts::setPath(const QString& path) {
    path_ = path;
    pathFrom_ = nullptr;
    absentIn_ = nullptr;
}

} // namespace vorn::engine
