#pragma once

#include "core/fs/AttributeSwitches.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/CopyDestination.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vorn::fs {
class ItemAttributes;
}

namespace vorn::copier {

enum class CryptMode : int { None = 0, Encrypt = 1, Decrypt = 2 };
enum class DupeAction : int { Standard = 0, Replace = 1 };

// What the callback is told after each object of a copy is made.
struct CopiedObject {
    int depth = 0;         // 0 for the copied object, 1 for what a copied folder holds, ...
    std::string_view path; // where it is now: a copy is assembled under a temporary name
    std::string_view name; // the name it gets
    const fs::ItemAttributes* attributes = nullptr; // when the options ask for them
};
// A non-zero answer stops the copy and becomes its result code.
using CopyCallback = std::function<int(const CopiedObject&)>;

struct CopyOptions {
    int maxLevels = 0; // how deep a folder copy goes; 0: no limit
    DupeAction dupeAction = DupeAction::Standard;
    std::string newName; // empty: the source's own name
    CopyCallback callback;
    bool callbackWantsAttributes = false;
    CryptMode cryptMode = CryptMode::None; // files only: what a copied folder holds is copied plain
    std::string password;                  // UTF-8; used by Encrypt and Decrypt
    std::optional<fs::AttributeSwitches> switches; // none: the running program's
};

// Copies a file, link, special file or folder tree into `destinationFolder`, with its forks
// (data and resource fork) and its attributes, never following a link in the copied object.
// The copy is made under a temporary name and takes its name only when it is whole, so a
// failure leaves nothing at that name; with DupeAction::Replace an existing object there is
// set aside under a fresh ".DeleteMe-" name only then, deleted once the copy is in place, and
// put back when the copy can't be. Answers the new object's path.
//
// Failures: kParamErr (no source, folder or valid name), kNotAFolderErr, kDuplicateNameErr (the
// name is taken and the action is Standard), kDestinationInsideSourceErr, kCryptFailedErr,
// kMemFullErr, kEndOfFileErr, or the failing call's POSIX error.
Result<std::string> qxfsCopyObject(const std::string& source, const std::string& destinationFolder,
                                   const CopyOptions& options = {});
// The same into a destination folder the caller keeps open across copies.
Result<std::string> qxfsCopyObject(const std::string& source, CopyDestination& destination,
                                   const CopyOptions& options = {});

// Copies the regular file the caller opened as `source` (its data `size` bytes long now,
// `attributes` the snapshot it is copied with) into `destination` as `name`, plain, never
// replacing anything: made without a name and linked in whole, or where the file system
// refuses that, made under a temporary name and renamed. A taken name is kDuplicateNameErr and
// nothing is left. `switches` are the attribute switches the copy is written with. The copy is
// not read back: what it holds is the snapshot's, and its identity is for a later look to learn.
// `source` is closed here, together with the copy. `started` is the copy's file from
// startCopyInto, or none.
Status copyOpenFileInto(UniqueFd source, UniqueFd started, uint64_t size,
                        fs::ItemAttributes& attributes, CopyDestination& destination,
                        const std::string& name, const fs::AttributeSwitches& switches);
// Makes the file without a name that a copy of a regular file with `attributes` into
// `destination` as `name` starts as, for copyOpenFileInto. Made right after its source is
// opened, the two descriptors are mostly neighbours. None where the file system refuses such
// files (the refusal is remembered).
Result<UniqueFd> startCopyInto(const fs::ItemAttributes& attributes, CopyDestination& destination,
                               const std::string& name);

// Deletes a file, link, special file or a whole folder tree, unlocking what is locked. The walk
// goes by descriptors and never follows a link, so nothing outside the tree is touched.
Status qxfsDeleteObjects(const std::string& path);

} // namespace vorn::copier
