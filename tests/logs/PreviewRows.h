#pragma once

#include "logs/tree/LogTreeModel.h"

#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace vorn::test {

// Expands a preview row in the view and waits for its rows (or for the engine to give up on
// them).
inline void expandPreviewRow(QTreeView& view, logs::LogTreeModel& model, const QModelIndex& index,
                             int waitMs) {
    ASSERT_NE(model.rowAt(index), nullptr) << "no such row";
    view.expand(index);
    model.rowCount(index);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.rowAt(index)->isLoading(); }, waitMs));
}

// The row below `parent` of the preview item with that name (the row may say it is loading).
inline QModelIndex previewRowNamed(const logs::LogTreeModel& model, const QModelIndex& parent,
                                   const QString& name) {
    for (int i = 0; i < model.rowCount(parent); ++i)
        if (model.rowAt(model.index(i, 0, parent))->previewSummary().displayName == name)
            return model.index(i, 0, parent);
    return {};
}

} // namespace vorn::test
