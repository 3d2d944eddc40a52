#pragma once

#include "core/ipc/PreviewItemAttributes.h"
#include "logs/inspector/InspectorEventRows.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QTableWidget;
class QToolButton;

namespace vorn::logs {

class Event;
class FolderSizeCalculation;

// One panel of the inspector's list, collapsible under its caption: the attributes of an item
// on one root (kind, dates, size, label, type and creator codes), a note that the root has no
// such item, or one event of a run (its severity and summary, a help button where the event has
// a help page, and a table of its details).
class InspectorSubItem : public QFrame {
    Q_OBJECT
public:
    enum Type { Attributes = 0, EventWithDetails = 1, EventWithoutDetails = 2, NoItem = 3 };

    // An attributes panel whose values come later (setAttributes), or a no-item panel.
    InspectorSubItem(const QString& caption, bool exists, QWidget* parent = nullptr);
    // An event panel; the event is read on the spot and not kept.
    InspectorSubItem(const QString& caption, Event& event, QWidget* parent = nullptr);
    ~InspectorSubItem() override;

    Type itemType() const { return type_; }
    QString caption() const;
    void setCaption(const QString& caption);
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

    // Fills an attributes panel with the item as the root holds it. A folder's size says
    // "Calculating..." while its volume is looked at off the window's thread, and on the startup
    // volume while it is summed on a thread of its own; elsewhere it is the size given.
    void setAttributes(const ipc::PreviewItemAttributes& attributes);
    // Stops a folder sum under way; its total is never shown.
    void stopCalculatingSize();
    bool isCalculatingSize() const;

    // What the panel shows, as text: the attributes' values by their labels ("Kind", "Size",
    // "Modified", "Created", "Label", "Type", "Creator"), an event's summary, its detail rows.
    QString valueText(const QString& label) const;
    QString summaryText() const;
    const QList<InspectorEventRow>& detailRows() const { return rows_; }
    // The help page of the event, or an empty URL when it has none.
    const QUrl& helpUrl() const { return help_; }

    // The colour of a label index 1 to 7; none for 0 (no label) and any other index.
    static std::optional<QColor> labelColor(int label);

signals:
    // The panel was collapsed or expanded.
    void collapsedChanged();
    // The user asked to see the item in the file manager.
    void revealRequested(vorn::logs::InspectorSubItem* panel);

private:
    void buildFrame(const QString& caption, bool revealable);
    QLabel* addValueRow(const QString& label);
    void setLabelSwatch(int label);

    Type type_;
    bool collapsed_ = false;
    QLabel* caption_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QWidget* box_ = nullptr;
    QList<std::pair<QString, QLabel*>> values_;
    QLabel* summary_ = nullptr;
    QLabel* swatch_ = nullptr;
    QTableWidget* details_ = nullptr;
    QList<InspectorEventRow> rows_;
    std::unique_ptr<FolderSizeCalculation> sizeCalculation_;
    // Counts the sizes asked for: an answer about the volume of an older one is dropped.
    std::uint64_t sizeAsked_ = 0;
    QUrl help_;
};

} // namespace vorn::logs
