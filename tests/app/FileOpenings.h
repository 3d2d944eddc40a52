#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vorn::test {

// Stands in for the desktop where local files are opened: keeps what it was asked to open.
class FileOpenings : public QObject {
    Q_OBJECT
public:
    FileOpenings();
    ~FileOpenings() override;
    QStringList opened;
public slots:
    void open(const QUrl& url);
};

} // namespace vorn::test
