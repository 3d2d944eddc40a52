#pragma once

#include "core/fs/ItemAttributes.h"
#include "core/util/DateComparison.h"

#include <QDateTime>
#include <QString>

#include <string_view>

namespace vorn::engine {

// What the choice of action needs to know of one root's copy of an item. The scan fills it
// from the root's concrete item.
struct CopyFacts {
    // An object's facts from its attributes; none (an absent copy) puts the item's place there.
    static CopyFacts of(const fs::ItemAttributes* attributes, const QString& pathWhenAbsent);
    // The same into facts kept from an earlier item: the path's text reuses their memory (the
    // choice looks at every item of a tree).
    static void fill(CopyFacts& facts, const fs::ItemAttributes* attributes,
                     const QString& pathWhenAbsent);
    // An absent copy into kept facts, where it would be made from the object of the item's
    // parent on that root (none: nowhere) and the item's name when first asked for. Both must
    // live as long as the facts are looked at.
    static void fillAbsent(CopyFacts& facts, const fs::ItemAttributes* parent,
                           std::string_view nativeName);

    bool exists = false;
    fs::ItemKind kind = fs::ItemKind::File;
    bool isPackage = false; // a folder shown and copied as one document
    ComparedDate modDate;

    // The copy's full path. For an absent copy: where it would be (the parent's object on that
    // root joined with the item's name), or empty when the parent is absent there too. Made
    // from the attributes when first asked for (most choices never look at it), so only while
    // they live.
    const QString& path() const;
    void setPath(const QString& path);

    bool isPlainFolder() const { return exists && kind == fs::ItemKind::Folder && !isPackage; }
    // Folders that are not packages and links have dates that say nothing about their content.
    bool hasComparableDate() const {
        return kind != fs::ItemKind::Link && !(kind == fs::ItemKind::Folder && !isPackage);
    }

private:
    mutable QString path_;
    mutable const fs::ItemAttributes* pathFrom_ = nullptr;
    // For an absent copy: the parent's object the path is made from, and the item's name.
    mutable const fs::ItemAttributes* absentIn_ = nullptr;
    std::string_view absentName_;
};

} // namespace vorn::engine
