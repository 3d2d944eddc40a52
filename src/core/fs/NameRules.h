#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::fs {

// Why a file system can't hold a name as it is.
enum class UnholdableName : std::uint8_t {
    None,
    // One of " * / : < > ? \ |
    ForbiddenCharacter,
    // A byte below 32.
    ControlCharacter,
    // Bytes that are no UTF-8 text: the file system keeps names as UTF-16.
    NotUtf8,
    // A last dot or space, which the file system drops (the name would become another).
    TrailingDotOrSpace,
    // A character beyond ASCII, which the file system's driver refuses.
    NotAscii,
    // A file's name that outgrows the longest name once the root's suffix is added.
    TooLongWithSuffix,
};

// What names the file system of a root holds and which of them it takes for one name: a file
// system that folds case finds "Case.txt" when asked for "case.txt", so two items of those names
// are one object there. Learned once per root per run.
struct NameRules {
    // Names that differ only in case (with `normalises`, also in their Unicode form) name one
    // object.
    bool foldsCase = false;
    bool normalises = false;
    // The names FAT and exFAT refuse or change are refused.
    bool fatNames = false;
    // Only ASCII names are taken.
    bool asciiOnly = false;

    // Bytes the root adds to the name of every file it stores (an encrypted root's suffix);
    // folders keep their names.
    std::uint8_t fileNameSuffix = 0;

    bool restrictsNames() const { return fatNames || asciiOnly; }
    UnholdableName whyCantHold(std::string_view name) const;
    // The same for a file, whose stored name takes the suffix.
    UnholdableName whyCantHoldFile(std::string_view name) const;

    bool operator==(const NameRules&) const = default;
};

// What a file system's type says of its names, by statfs's f_type, the mount's type (for FUSE,
// "fuse.<driver>" or "fuseblk") and the type of the device it was mounted from ("vfat",
// "exfat"; empty when unknown). `caseKnown` is false where only a probe tells whether it folds
// case; rules.foldsCase is then the guess that loses nothing.
struct TypeNameRules {
    NameRules rules;
    bool caseKnown = true;
};
TypeNameRules nameRulesOfType(std::uint32_t fileSystemType, std::string_view mountType,
                              std::string_view deviceType);

// Whether the folder's file system takes `probeName` and the name with the case of its ASCII
// letters swapped for one: a file made under `probeName` (which must hold a letter and be
// free), looked for under the other, then removed; the folder's dates are put back. None where
// no file can be made there (a read-only folder).
std::optional<bool> probeCaseFolding(int folderFd, const std::string& probeName);

// The key a name is found under where names fold: equal keys are one name there. Text is
// case-folded and put in one Unicode form; bytes that are no UTF-8 only lose the case of ASCII
// letters.
void foldedNameKey(std::string_view name, std::string& key);

} // namespace vorn::fs
