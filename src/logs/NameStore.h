#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

namespace vorn::logs {

// The names of one log's items, one after the other in large blocks, so that an item holds a
// pointer to its name and no name costs an allocation of its own. One thread keeps names;
// a name kept stays where it is for as long as the store lives.
class NameStore {
public:
    // A copy of the name as UTF-16, kept here.
    const char16_t* keep(QStringView name);
    const char16_t* keep(QLatin1StringView name);

private:
    // Room for that many units, which the caller fills.
    char16_t* take(std::size_t units);

    static constexpr std::size_t kBlockUnits = 32768;

    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* free_ = nullptr;
    std::size_t left_ = 0; // units free at free_
};

} // namespace vorn::logs
