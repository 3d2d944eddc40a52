#pragma once

#include "ReaderFixture.h"

#include "logs/reader/LogFilter.h"
#include "logs/tree/LogTreeModel.h"

#include <QAbstractItemModelTester>

#include <memory>

namespace vorn::test {

// Runs written by the engine's writer and read back by the application, shown by the log
// tree's model, which a model tester checks after every change.
class LogTreeFixture : public ReaderFixture {
protected:
    void TearDown() override {
        logs::setCurrentLogFilter(logs::LogFilter());
        ReaderFixture::TearDown();
    }

    // A model over the given top-level nodes; a checked one has a tester walk every row, which
    // reads every run.
    logs::LogTreeModel& showTops(const QList<logs::LogTreeNode*>& tops, bool checked = true) {
        tester.reset();
        model = std::make_unique<logs::LogTreeModel>(context);
        if (checked)
            tester = std::make_unique<QAbstractItemModelTester>(
                model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setTopNodes(tops);
        return *model;
    }

    // The names of the rows below `parent`, first lines only.
    QStringList rowNames(const QModelIndex& parent) const {
        QStringList names;
        for (int i = 0; i < model->rowCount(parent); ++i)
            names << model->index(i, 0, parent).data().toString().section(u'\n', 0, 0);
        return names;
    }
    logs::LogTreeItem* rowOf(const QModelIndex& index) const { return model->rowAt(index); }

    logs::LogTreeContext context;
    std::unique_ptr<logs::LogTreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

inline logs::LogFilter errorsOnly() {
    logs::LogFilter filter;
    filter.showSuccess = filter.showWarning = false;
    return filter;
}

} // namespace vorn::test
