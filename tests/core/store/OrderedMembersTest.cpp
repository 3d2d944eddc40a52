#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

struct OrderedMembers : StoreTest {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));

    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"}) {
            ManagedObject* root = context->insert(QStringLiteral("Root"));
            root->setValue(u"name", QString::fromLatin1(name));
            ordered::append(script, u"roots", root);
        }
    }
    QString layout() {
        QString out;
        for (ManagedObject* r : ordered::sortedMembers(script, u"roots"))
            out += r->value(u"name").toString() + r->value(u"order").toString();
        return out;
    }
    ManagedObject* named(const char* name) {
        for (ManagedObject* r : script->toMany(u"roots"))
            if (r->value(u"name").toString() == QLatin1String(name)) return r;
        return nullptr;
    }
};

} // namespace

TEST_F(OrderedMembers, AppendGivesTheCount) {
    EXPECT_EQ(layout(), QStringLiteral("a0b1c2d3"));
}

TEST_F(OrderedMembers, DeleteAndRemoveRenumberDensely) {
    ordered::deleteMember(script, u"roots", named("b"));
    EXPECT_EQ(layout(), QStringLiteral("a0c1d2"));
    ordered::remove(script, u"roots", named("a"));
    EXPECT_EQ(layout(), QStringLiteral("c0d1"));
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    QList<ManagedObject*> members =
        ordered::sortedMembers(*fresh->existingObjectWithID(script->objectID()), u"roots");
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[1]->value(u"order").toInt(), 1);
}

TEST_F(OrderedMembers, MoveGoesBeforeTheMemberAtTheTarget) {
    struct Case {
        const char* moved;
        int target;
        const char* expected;
    };
    const Case cases[] = {
        {"d", 0, "d0a1b2c3"}, // to the top
        {"a", 2, "b0a1c2d3"}, // down: lands before the member now at index 2
        {"a", 4, "b0c1d2a3"}, // past the end
        {"c", 1, "a0c1b2d3"}, // up
        {"b", 1, "a0b1c2d3"}, // onto itself
    };
    // The target is a position, whatever gaps the "order" values have.
    for (const int spacing : {1, 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 spaced %2").arg(c.moved).arg(spacing).toStdString());
            for (const char* name : {"a", "b", "c", "d"})
                named(name)->setValue(u"order", int(name[0] - 'a') * spacing);
            ordered::move(script, u"roots", named(c.moved), c.target);
            EXPECT_EQ(layout(), QString::fromLatin1(c.expected));
        }
    }
}

// A new member goes to its position among the members, whatever gaps their "order" values
// have: numbered by the count alone, it would sort in among them and push the rest along.
TEST_F(OrderedMembers, InsertAndAppendGoByPositionAndCloseTheGaps) {
    struct Case {
        std::optional<int> index; // none appends
        const char* expected;
    };
    const Case cases[] = {
        {0, "x0a1b2c3d4"},  // at the top
        {2, "a0b1x2c3d4"},  // after the second
        {4, "a0b1c2d3x4"},  // at the end
        {9, "a0b1c2d3x4"},  // past the end
        {-5, "x0a1b2c3d4"}, // before the top
        {std::nullopt, "a0b1c2d3x4"},
    };
    for (const int spacing : {1, 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("at %1 spaced %2")
                             .arg(c.index.value_or(-1))
                             .arg(spacing)
                             .toStdString());
            for (const char* name : {"a", "b", "c", "d"})
                named(name)->setValue(u"order", int(name[0] - 'a') * spacing);
            ManagedObject* x = context->insert(QStringLiteral("Root"));
            x->setValue(u"name", QStringLiteral("x"));
            if (c.index)
                ordered::insert(script, u"roots", x, *c.index);
            else
                ordered::append(script, u"roots", x);
            EXPECT_EQ(layout(), QString::fromLatin1(c.expected));
            context->deleteObject(x);
        }
    }
}
