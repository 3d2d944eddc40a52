#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorn::copier {

// The name a new copy is made under until it is whole: a new unique identifier with the
// extension "tmpvorncopy".
std::string temporaryName();
// The name an existing object is set aside under while its replacement is put in place:
// ".DeleteMe-" and a new unique identifier, so that no other object is ever in its way.
std::string setAsideName();
// Whether a name has one of those two forms: a leftover of an interrupted copy or replacement.
bool isTemporaryName(std::string_view name);
bool isSetAsideName(std::string_view name);

// The ways a rename without replacing may take in this process. Tests turn some off to act as
// a file system that lacks them (the kernels here give the flag even to vfat).
struct RenameWays {
    bool noReplaceFlag = true;
    bool hardLinks = true;
    // Called with the two names just before the last step of a rename that can take neither,
    // so that a test can put something in the way.
    std::function<void(const char* from, const char* to)> beforeLastStep;
};
RenameWays& renameWays();

// Renames within or across folders without ever replacing: -1 with EEXIST when the new name is
// taken. Where the file system lacks the no-replace rename, a hard link and an unlink do the
// same for files. Where it has neither, a folder is renamed over an empty folder made for it
// under the new name (what comes into that folder meanwhile stops the rename and stays), and
// a file only to a temporary or set-aside name, which nobody else makes; any other file fails
// with ENOTSUP rather than risk replacing what was made under its name a moment before.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to);

} // namespace vorn::copier
