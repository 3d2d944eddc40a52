#pragma once

#include "core/util/UniqueFd.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace vorn::logs {

// The run's details file, read one record at a time at the offsets the run log names. Opened
// on first use and kept open.
class DetailsFile {
public:
    // The largest record read: the writer's records are small, and a damaged length must not
    // make the application allocate gigabytes.
    static constexpr std::uint32_t kMaxRecordSize = 16u << 20;

    explicit DetailsFile(QString path) : path_(std::move(path)) {}

    // The dictionary of the record at offset; none, logged, when it can't be read: no file or
    // no regular one, an offset outside the file, a length that runs past its end or above kMaxRecordSize, or bytes
    // that are no property list whose root is a dictionary.
    std::optional<QVariantMap> recordAt(std::uint64_t offset);

private:
    QString path_;
    UniqueFd fd_;
};

} // namespace vorn::logs
