/*
 * Works out which file names a file system can store and when two names count as one there. The
 * type numbers and mount strings are turned into a rule set, whose checks then give the first
 * reason a name is refused. Where the type leaves case folding open, a probe in a real folder can
 * settle it by creating and removing a file. The folded key is computed without consulting the
 * rules, so it suits only places where names fold.
 */
#include "core/fs/NameRules.h"

#include "core/util/UniqueFd.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::fs {

namespace {

constexpr std::uint32_t kMsdosMagic = 0x4D44;
constexpr std::uint32_t kExfatMagic = 0x2011BAB0;
constexpr std::uint32_t kFuseMagic = 0x65735546;
constexpr std::uint32_t kCifsMagic = 0xFF534D42;
constexpr std::uint32_t kSmb2Magic = 0xFE534D42;
constexpr std::uint32_t kSmbMagic = 0x517B;

constexpr std::string_view kFatForbidden = "\"*/:<>?\\|";

// The length of the UTF-8 sequence at `at`, or 0 where none starts there (a stray byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a cut sequence).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t code = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0 together with
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, since indexing a string_view past its end is undefined.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Two-byte forms need no overlong test, as lead 0xC2 already gives at least 0x80. E0 80 80
    // decodes to 0 and is refused here, as is F4 90 80 80, which gives 0x110000.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

NameRules fatRules(bool asciiOnly) {
    NameRules rules;
    rules.foldsCase = true;
    rules.fatNames = true;
    rules.asciiOnly = asciiOnly;
    return rules;
}

} // namespace

// Forbidden and control characters win over the encoding reasons, because the loop returns at the
// first one while bytes from 0x80 up are only noted. An empty name gives None.
UnholdableName NameRules::whyCantHold(std::string_view name) const {
    if (!restrictsNames()) return UnholdableName::None;
    bool ascii = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            ascii = false;
            continue;
        }
        if (!fatNames) continue;
        if (byte < 0x20) return UnholdableName::ControlCharacter;
        if (kFatForbidden.find(c) != std::string_view::npos)
            return UnholdableName::ForbiddenCharacter;
    }
    if (!ascii && !isUtf8(name)) return UnholdableName::NotUtf8;
    if (!ascii && asciiOnly) return UnholdableName::NotAscii;
    if (fatNames && !name.empty() && (name.back() == '.' || name.back() == ' '))
        return UnholdableName::TrailingDotOrSpace;
    return UnholdableName::None;
}

UnholdableName NameRules::whyCantHoldFile(std::string_view name) const {
    if (const UnholdableName why = whyCantHold(name); why != UnholdableName::None) return why;
    // The limit is in bytes: where NAME_MAX is 255, a 250-byte name with a 6-byte suffix is
    // refused. Without a suffix, length isn't checked here.
    if (fileNameSuffix > 0 && name.size() + fileNameSuffix > NAME_MAX)
        return UnholdableName::TooLongWithSuffix;
    return UnholdableName::None;
}

TypeNameRules nameRulesOfType(std::uint32_t fileSystemType, std::string_view mountType,
                              std::string_view deviceType) {
    switch (fileSystemType) {
    case kMsdosMagic:
    case kExfatMagic:
        return {fatRules(false), true};
    case kCifsMagic:
    case kSmb2Magic:
    case kSmbMagic: {
        // Shares mostly fold case, as their servers do; a probe tells.
        NameRules rules;
        rules.foldsCase = true;
        return {rules, false};
    }
    case kFuseMagic: {
        // "fuse.exfat" yields "exfat"; "fuseblk" has no dot, so the driver stays empty and the
        // device type decides.
        const std::size_t dot = mountType.find('.');
        const std::string_view driver =
            dot == std::string_view::npos ? std::string_view() : mountType.substr(dot + 1);
        // This driver refuses every name beyond ASCII.
        if (driver == "fusefat") return {fatRules(true), true};
        if (driver == "exfat" || driver == "vfat" || deviceType == "exfat" ||
            deviceType == "vfat" || deviceType == "msdos")
            return {fatRules(false), true};
        return {NameRules(), false};
    }
    default:
        return {NameRules(), true};
    }
}

std::optional<bool> probeCaseFolding(int folderFd, const std::string& probeName) {
    std::string other = probeName;
    for (char& c : other) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    struct stat folder {};
    // Without an ASCII letter both names are equal, and the probe would find its own file and
    // report folding. The folder's dates must be read before the file is made, as that changes
    // them.
    if (other == probeName || ::fstat(folderFd, &folder) != 0) return std::nullopt;
    // O_EXCL makes an existing name fail, so the unlink below can't hit a file that was there
    // before.
    UniqueFd made(::openat(folderFd, probeName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.isValid()) return std::nullopt;
    made.reset();
    // The other name is free on a file system that tells case apart: the probe's is unique.
    struct stat found {};
    // Stays empty when the lookup fails for a reason other than ENOENT; cleanup still runs.
    std::optional<bool> folds;
    if (::fstatat(folderFd, other.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)
        folds = true;
    else if (errno == ENOENT)
        folds = false;
    ::unlinkat(folderFd, probeName.c_str(), 0);
    // Set after the unlink, which itself touches the folder's modification time.
    const timespec dates[2] = {folder.st_atim, folder.st_mtim};
    ::futimens(folderFd, dates);
    return folds;
}

void foldedNameKey(std::string_view name, std::string& key) {
    // Decoding invalid bytes would put replacement characters in their place, giving different
    // names the same key.
    if (!isUtf8(name)) {
        key.assign(name);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return;
    }
    // Composed "É" and "E" followed by U+0301 both end as composed "é", so they share a key.
    const QByteArray folded = QString::fromUtf8(name.data(), qsizetype(name.size()))
                                  .normalized(QString::NormalizationForm_D)
                                  .toCaseFolded()
                                  .normalized(QString::NormalizationForm_C)
                                  .toUtf8();
    key.assign(folded.constData(), std::size_t(folded.size()));
}

} // namespace vorn::fs
