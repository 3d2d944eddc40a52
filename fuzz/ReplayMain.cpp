// Feeds files to a harness outside libFuzzer, so that the normal build and its test suite run
// every harness over its corpus: each argument is a file, or a folder whose files are fed in
// name order. A folder that doesn't exist is skipped (a harness without crash inputs yet).
// Fails when nothing at all was fed: a corpus that went missing must not pass as clean.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool feed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::size_t fed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        std::error_code error;
        if (fs::is_directory(given, error)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(given))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files)
                if (!feed(file)) return 1;
            fed += files.size();
        } else if (fs::exists(given, error)) {
            if (!feed(given)) return 1;
            ++fed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", fed);
    return fed > 0 ? 0 : 1;
}
