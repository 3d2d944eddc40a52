#pragma once

#include "core/model/Root.h"

namespace vorn::model {

// A folder: "path" is relative to the containing root's localFSPath, or absolute at top level.
class PathRoot : public Root {
public:
    QString path() const { return value(u"path").toString(); }
    void setPath(const QString& path) { setValue(u"path", path); }

    QString stringValue() const override;
    QString completePath() const override;

    bool open() override;
};

} // namespace vorn::model
