#pragma once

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
    // A copy of the name, kept here.
    const char16_t* keep(QStringView name);

private:
    static constexpr std::size_t kBlockUnits = 32768;

    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* free_ = nullptr;
    std::size_t left_ = 0; // units free at free_
};

} // namespace vorn::logs
