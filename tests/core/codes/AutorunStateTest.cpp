/*
 * Checks how autorun flags are gathered per mount path from a set of roots, and how they are given
 * back to roots later. A fake root tree stands in for the real one, and a small function maps
 * paths to mount points, so no volume has to be mounted. Gathering yields a map from mount path to
 * flag; restoring takes such a map and writes flags into the roots whose mount path it holds.
 */
#include "core/codes/AutorunState.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;

namespace {

// A root with a fixed kind and path and a flag that can change. It owns the roots it contains, and
// setting the flag passes the value to them at every depth, as the restore test relies on.
class FakeRoot : public AutorunRoot {
public:
    FakeRoot(Kind kind, QString path, bool autorun)
        : kind_(kind), path_(std::move(path)), autorun_(autorun) {}

    Kind autorunKind() const override { return kind_; }
    QString completePath() const override { return path_; }
    bool autorunOnMount() const override { return autorun_; }
    void setAutorunOnMountRecursively(bool value) override {
        autorun_ = value;
        for (auto& c : contained_)
            c->setAutorunOnMountRecursively(value);
    }
    // Hands out borrowed pointers, valid as long as this root lives.
    std::vector<AutorunRoot*> containedRoots() const override {
        std::vector<AutorunRoot*> out;
        for (auto& c : contained_)
            out.push_back(c.get());
        return out;
    }
    // The reference returned stays good when more roots are added, since the vector moves only the
    // owning pointers and not the roots themselves.
    FakeRoot& contain(Kind kind, QString path, bool autorun) {
        contained_.push_back(std::make_unique<FakeRoot>(kind, std::move(path), autorun));
        return *contained_.back();
    }

private:
    Kind kind_;
    QString path_;
    bool autorun_;
    std::vector<std::unique_ptr<FakeRoot>> contained_;
};

// Volumes mount at /media/<name>; anything elsewhere has no mount path.
std::optional<QString> mountPath(const QString& path) {
    if (!path.startsWith(QLatin1String("/media/"))) return std::nullopt;
    // Splitting "/media/A/x" at the slashes gives "", "media", "A" and "x"; sections 0 to 2 join
    // again to "/media/A".
    return path.section(QLatin1Char('/'), 0, 2);
}

using Kind = AutorunRoot::Kind;

} // namespace

TEST(AutorunState, FirstVolumeRootMetForAMountPathWins) {
    FakeRoot first(Kind::Volume, QStringLiteral("/media/A/x"), true);
    FakeRoot second(Kind::Volume, QStringLiteral("/media/A/y"), false);
    FakeRoot path(Kind::Other, QStringLiteral("/media/B"), true);
    FakeRoot unmounted(Kind::Volume, QStringLiteral("/elsewhere"), true);
    AutorunRoot* roots[] = {&first, &second, &path, &unmounted};
    const AutorunStatus status = autorunStatusForMountPoints(roots, mountPath);
    // Both volume roots map to /media/A and the first one's true stands. /media/B is left out
    // because its root is no volume, /elsewhere because it has no mount path.
    EXPECT_EQ(status, (AutorunStatus{{QStringLiteral("/media/A"), true}}));
    EXPECT_TRUE(autorunStatusForMountPoints({}, mountPath).isEmpty());
}

TEST(AutorunState, ListRootsContributeTheirVolumeRootsOneLevelDown) {
    FakeRoot list(Kind::Itemized, QString(), false);
    list.contain(Kind::Volume, QStringLiteral("/media/C/a"), true);
    list.contain(Kind::Other, QStringLiteral("/media/D/a"), true);
    // A list inside a list: its volume root at /media/E is two levels down and must not show in
    // the result.
    FakeRoot& nested = list.contain(Kind::Itemized, QString(), false);
    nested.contain(Kind::Volume, QStringLiteral("/media/E/a"), true);
    AutorunRoot* roots[] = {&list};
    EXPECT_EQ(autorunStatusForMountPoints(roots, mountPath),
              (AutorunStatus{{QStringLiteral("/media/C"), true}}));
}

TEST(AutorunState, RestoreGivesVolumeRootsTheirFlagAndPassesItDown) {
    const AutorunStatus status{{QStringLiteral("/media/A"), true}};

    FakeRoot volume(Kind::Volume, QStringLiteral("/media/A/z"), false);
    FakeRoot& inside = volume.contain(Kind::Other, QStringLiteral("/media/A/z/in"), false);
    restoreAutorunState(volume, status, mountPath);
    EXPECT_TRUE(volume.autorunOnMount());
    // The contained root isn't a volume, so its flag comes from the recursive setter of the volume
    // above it.
    EXPECT_TRUE(inside.autorunOnMount());

    FakeRoot list(Kind::Itemized, QString(), false);
    FakeRoot& listed = list.contain(Kind::Volume, QStringLiteral("/media/A/w"), false);
    FakeRoot& other = list.contain(Kind::Volume, QStringLiteral("/media/B/w"), false);
    restoreAutorunState(list, status, mountPath);
    EXPECT_TRUE(listed.autorunOnMount());
    // The status holds no entry for /media/B, so this root keeps the flag it had.
    EXPECT_FALSE(other.autorunOnMount());
    EXPECT_FALSE(list.autorunOnMount());

    FakeRoot path(Kind::Other, QStringLiteral("/media/A/p"), false);
    // The path lies on a mount the status knows, yet a root that is neither a volume nor a list is
    // left alone.
    restoreAutorunState(path, status, mountPath);
    EXPECT_FALSE(path.autorunOnMount());
}
