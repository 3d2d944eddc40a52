#pragma once

#include "app/runs/RemoteItemCalls.h"
#include "core/ipc/PackedPreviewPage.h"
#include "core/ipc/PreviewChildSummary.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorn::logs {

// What the preview rows of one page share: their engine's calls, their names one after another
// in UTF-8, and the ways of existing on the roots that its items have (a handful, however many
// rows).
struct PreviewPageShared {
    QPointer<app::RemoteItemCalls> calls;
    QByteArray names;
    std::vector<QList<bool>> existences;
};

// What a preview row keeps of its engine item, in plain fields. Its name and its way of existing
// on the roots lie in what its page shares; the rare parts (an error's cause, a name or an
// existence told after the page) the row keeps apart. A folder of 100,000 rows so holds no
// string, list or pointer to its engine per row.
class PreviewRowFacts {
public:
    PreviewRowFacts() = default;
    // A row of its own, in no page: the top of a tree.
    PreviewRowFacts(const app::RemoteItem& item, const ipc::PreviewChildSummary& summary);
    // A row of a packed page whose names and existences the page shares already: its name is
    // the row's bytes of the names from nameAt.
    PreviewRowFacts(const std::shared_ptr<const PreviewPageShared>& page,
                    const ipc::PackedPreviewRow& row, quint32 nameAt, const QString& cause);

    ipc::PreviewChildSummary summary() const;
    // The row shows the summary from now on; its engine item stays the same.
    void setSummary(const ipc::PreviewChildSummary& summary);
    app::RemoteItem remoteItem() const;
    QString displayName() const;
    QString cause() const { return rare_ ? rare_->cause : QString(); }
    bool hasCause() const { return rare_ && !rare_->cause.isEmpty(); }
    qint32 action() const { return action_; }
    bool userDidSetAction() const { return userDidSetAction_; }
    bool hasChildren() const { return hasChildren_; }

private:
    static constexpr quint16 kOwnExistence = 0xffff;
    struct Rare {
        QPointer<app::RemoteItemCalls> calls;
        std::optional<QString> name;
        QString cause;
        QList<bool> existence;
    };
    Rare& rare();
    QList<bool> existence() const;

    std::shared_ptr<const PreviewPageShared> page_;
    std::unique_ptr<Rare> rare_;
    quint64 handle_ = 0;
    quint32 nameAt_ = 0;
    quint32 nameSize_ = 0;
    qint32 action_ = 0;
    qint32 reasonCode_ = 0;
    quint16 existenceAt_ = kOwnExistence;
    quint8 masterCopyIdx_ = 0;
    bool userDidSetAction_ = false;
    bool hasChildren_ = false;
};

} // namespace vorn::logs
