#pragma once

#include "core/model/Script.h"
#include "logs/preview/PreviewActionColumn.h"
#include "logs/preview/PreviewMode.h"
#include "logs/tree/LogOutlineView.h"
#include "logs/tree/LogTreeModel.h"

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace vorn::bench {

// The log's outline as the log pane puts it together: its model, the preview mode over it, the
// outline view with the action column, in a window of a usual size on Qt's offscreen platform.
struct LogOutlineWindow {
    explicit LogOutlineWindow(std::function<model::Script*()> currentScript = {}) {
        logs::LogTreeContext context;
        context.inPreviewMode = [this] { return mode && mode->inPreviewMode(); };
        context.scriptWithUuid = [currentScript](const QString& uuid) -> model::Script* {
            model::Script* script = currentScript ? currentScript() : nullptr;
            return script && script->uuid() == uuid ? script : nullptr;
        };
        model = std::make_unique<logs::LogTreeModel>(std::move(context));
        view = new logs::LogOutlineView;
        view->setModel(model.get());
        view->fitColumnToContents(1, 150);
        view->setSpanQuery([this](const QModelIndex& index) {
            const logs::LogTreeItem* row = model->rowAt(index);
            if (row && (row->kind() == logs::LogTreeItem::Kind::Item ||
                        row->kind() == logs::LogTreeItem::Kind::Event))
                return index.column() == 0 ? model->columnCount() : 0;
            return 1;
        });
        logs::PreviewMode::Hooks hooks;
        if (currentScript) hooks.currentScript = currentScript;
        mode = std::make_unique<logs::PreviewMode>(*model, std::move(hooks));
        mode->setView(view);
        auto* actions = new logs::PreviewActionColumn(*mode, view);
        actions->setDataCell(view->itemDelegate());
        view->setItemDelegateForColumn(1, actions);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(1000, 800);
        window.show();
    }
    ~LogOutlineWindow() {
        // The view goes first: it reads the model while it goes.
        delete view;
    }
    // Draws what the view shows now, at once.
    void draw() { view->viewport()->repaint(); }

    std::unique_ptr<logs::LogTreeModel> model;
    std::unique_ptr<logs::PreviewMode> mode;
    QWidget window;
    logs::LogOutlineView* view = nullptr;
};

} // namespace vorn::bench
