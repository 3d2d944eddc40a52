#pragma once

#include "core/util/Result.h"

#include <QString>

#include <functional>

namespace vorn::app {

// Told of each stage of a store conversion as it begins, and of each script a stage left out
// as damaged (the error names it); called on the converting thread.
class MigrationProgress {
public:
    virtual ~MigrationProgress() = default;
    virtual void stageBegan(int stage, int stageCount, const QString& title) = 0;
    virtual void scriptRefused(const Error& /*why*/) {}
};

// Converts the store at storePath, stamped storeVersion, to the current format. It runs off the
// main thread before any main context exists, so it opens every store it needs itself.
using StoreMigrationChain = std::function<Status(const QString& storePath,
                                                 const QString& storeVersion,
                                                 MigrationProgress& progress)>;

} // namespace vorn::app
