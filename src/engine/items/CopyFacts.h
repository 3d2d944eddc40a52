#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace vorn::engine {

// The kind of object a root holds under an item's name; the codes are the attributes' kinds.
enum class CopyKind : uint8_t {
    File = 0,
    Folder = 1,
    Link = 2, // a symbolic link or an alias file
    Special = 3,
};

// What the choice of action needs to know of one root's copy of an item. The scan fills it
// from the root's concrete item.
struct CopyFacts {
    bool exists = false;
    CopyKind kind = CopyKind::File;
    bool isPackage = false; // a folder shown and copied as one document
    QDateTime modDate;
    // The copy's full path. For an absent copy: where it would be (the parent's object on that
    // root joined with the item's name), or empty when the parent is absent there too.
    QString path;

    bool isPlainFolder() const { return exists && kind == CopyKind::Folder && !isPackage; }
    // Folders that are not packages and links have dates that say nothing about their content.
    bool hasComparableDate() const {
        return kind != CopyKind::Link && !(kind == CopyKind::Folder && !isPackage);
    }
};

} // namespace vorn::engine
