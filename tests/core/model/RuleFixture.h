#pragma once

#include "ModelFixture.h"

#include "core/fs/FinderInfo.h"
#include "core/fs/ItemAttributes.h"
#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/model/RuleMatching.h"
#include "core/model/RuleSubject.h"

#include <QDateTime>
#include <QFile>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// An item as the rules see it: a name and subpath, and per root the snapshot of a real object
// (none where the root lacks it).
class FilesSubject : public model::RuleSubject {
public:
    FilesSubject(QString name, QString subpath,
                 std::vector<std::optional<fs::ItemAttributes>> roots)
        : name_(std::move(name)), subpath_(std::move(subpath)), roots_(std::move(roots)) {}

    QString name() const override { return name_; }
    QString subpath() const override { return subpath_; }
    int numRoots() const override { return int(roots_.size()); }
    const fs::ItemAttributes* objectOnRoot(int root) const override {
        const auto& object = roots_[std::size_t(root)];
        return object ? &*object : nullptr;
    }

private:
    QString name_;
    QString subpath_;
    std::vector<std::optional<fs::ItemAttributes>> roots_;
};

// Criteria and rules in a real script store (the base fixture's), matched against real files of
// a temporary folder under a clock the test sets.
template <typename Base> class RuleFixtureOn : public Base {
protected:
    // A leaf of the entity with its relation and keys.
    model::RuleCriterion* leaf(const char* entity, int rel, const QVariantMap& keys = {},
                               bool matchAll = false) {
        auto* criterion = this->template insert<model::RuleCriterion>(entity);
        criterion->setValue(u"rel", rel);
        criterion->setValue(u"matchAll", matchAll);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            criterion->setValue(it.key(), it.value());
        return criterion;
    }

    model::RuleCriterion* group(const char* entity, const QList<model::RuleCriterion*>& members) {
        auto* criterion = this->template insert<model::RuleCriterion>(entity);
        int order = 0;
        for (model::RuleCriterion* member : members) {
            member->setValue(u"order", order++);
            criterion->addToMany(u"criteria", member);
        }
        return criterion;
    }

    model::Rule* rule(const QString& name, int action, model::RuleCriterion* tree,
                      bool enabled = true) {
        auto* made = this->template insert<model::Rule>("Rule");
        made->setValue(u"name", name);
        made->setValue(u"action", action);
        made->setValue(u"enabled", enabled);
        if (tree) made->setToOne(u"decisionTree", tree);
        return made;
    }

    static fs::ItemAttributes capture(const QString& path) {
        auto captured = fs::ItemAttributes::fromPath(path);
        EXPECT_TRUE(captured.ok()) << path.toStdString();
        return captured.ok() ? std::move(captured).value() : fs::ItemAttributes();
    }

    // The item at a path of the temporary folder, held by one root.
    FilesSubject itemAt(const QString& relative) {
        const QString name = relative.section(QLatin1Char('/'), -1);
        return FilesSubject(name, relative, {capture(this->dir.filePath(relative))});
    }

    static void setXattr(const QString& path, const char* name, const QByteArray& value) {
        ASSERT_EQ(::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(),
                              std::size_t(value.size()), 0),
                  0)
            << name;
    }

    // Finder information with a type, a creator and Finder flags.
    static void setFinderInfo(const QString& path, const char (&type)[5], const char (&creator)[5],
                              uint16_t flags) {
        fs::FinderInfo info = fs::FinderInfo::fromBytes(std::string(fs::FinderInfo::kSize, '\0'));
        info.setFileType(fs::fourCharCode(type));
        info.setFileCreator(fs::fourCharCode(creator));
        info.setFinderFlags(flags);
        setXattr(path, "user.com.apple.FinderInfo",
                 QByteArray(info.view().data(), qsizetype(info.view().size())));
    }

    // Gives an object these modification and creation dates.
    static void setDates(const QString& path, const QDateTime& modified, const QDateTime& created) {
        fs::ItemAttributes attributes = capture(path);
        attributes.setModDate(modified);
        attributes.setCreationDate(created);
        const Status written = attributes.applyTo(QFile::encodeName(path).constData());
        ASSERT_TRUE(written.ok()) << written.error().toString().toStdString();
    }

    QDateTime now = QDateTime::currentDateTime();
    model::RuleMatching matching{[this] { return now; }};
};

using RuleFixture = RuleFixtureOn<ModelFixture>;

} // namespace vorn::test
