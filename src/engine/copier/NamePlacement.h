#pragma once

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

// The ways a rename without replacing may take. Tests turn some off to act as a file system
// that lacks them (the kernels here give the flag even to vfat).
struct RenameWays {
    bool noReplaceFlag = true;
    bool hardLinks = true;
};

// Renames within or across folders without ever replacing: -1 with EEXIST when the new name is
// taken. Where the file system lacks the no-replace rename, a hard link and an unlink do the
// same for files; where it has neither, the name is looked up first (a narrow race such a file
// system leaves open).
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to, RenameWays ways = {});

} // namespace vorn::copier
