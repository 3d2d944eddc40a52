#include "core/fs/Packages.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vorn::fs {

namespace {
// Compared exactly: "Photos.APLIBRARY" is not on this list.
constexpr std::array<std::string_view, 7> kNeverPackages = {
    "aplibrary", "approject", "lrdata", "dvdproj", "iMovieProject", "sites2", "vmwarevm"};

// Package kinds, compared without regard to case. Only kinds that can't be mistaken for an
// ordinary folder's name on Linux: a package is compared and copied as one unit.
constexpr std::string_view kPackageExtensions[] = {
    "app",        "appex",         "aplibrary",    "approject",  "band",          "bundle",
    "docset",     "dvdproj",       "fcpbundle",    "framework",  "imovielibrary", "imovieproject",
    "kext",       "logicx",        "lrdata",       "mdimporter", "mpkg",          "numbers",
    "pages",      "photoslibrary", "playground",   "prefpane",   "qlgenerator",   "rtfd",
    "saver",      "sites2",        "sparsebundle", "vmwarevm",   "wdgt",          "xcodeproj",
    "xcworkspace"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string_view nameExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool isPackageFolder(std::string_view name, const FinderInfo& finderInfo) {
    if (name.find("iPhoto Library") != std::string_view::npos) return false;
    const std::string_view extension = nameExtension(name);
    if (std::find(kNeverPackages.begin(), kNeverPackages.end(), extension) != kNeverPackages.end())
        return false;
    if (finderInfo.isPresent() && (finderInfo.finderFlags() & FinderInfo::kHasBundle)) return true;
    if (extension.empty()) return false;
    return std::any_of(
        std::begin(kPackageExtensions), std::end(kPackageExtensions),
        [&](std::string_view known) { return equalsIgnoringCase(known, extension); });
}

} // namespace vorn::fs
