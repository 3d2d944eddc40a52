#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

namespace vorn::logs {

// The names of one log's items, one after the other in large blocks, so that an item holds a
// pointer to its name and no name costs an allocation of its own. One thread keeps names;
// a name kept stays where it is for as long as the store lives. Where the build checks
// addresses, the part of a block not yet kept is marked poisoned.
class NameStore {
public:
    NameStore() = default;
    NameStore(NameStore&&) = default;
    NameStore& operator=(NameStore&&) = default;
    ~NameStore();

    // A copy of the name as UTF-16, kept here.
    const char16_t* keep(QStringView name);
    const char16_t* keep(QLatin1StringView name);

private:
    // Room for that many units, which the caller fills.
    char16_t* take(std::size_t units);

    static constexpr std::size_t kBlockUnits = 32768;

    struct Block {
        std::unique_ptr<char16_t[]> units;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    char16_t* free_ = nullptr;
    std::size_t left_ = 0; // units free at free_
};

} // namespace vorn::logs
