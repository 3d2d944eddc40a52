/*
 * Checks how roots describe themselves: display text, path, name, run-on-mount line and the detail
 * that identifies them in events. None of the roots is opened. The tests store volume names and
 * last seen paths by hand, so no mounted volume is needed. A container's text is made from what
 * lies inside it, and in a list the members' names are settled by setSaveNames() before they are
 * read.
 */
#include "RootFixture.h"

#include "core/model/DiskImageRoot.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/PathRoot.h"
#include "core/model/VolumeRoot.h"

using namespace vorn;
using model::Root;

namespace {

class RootDisplay : public test::RootFixture {
protected:
    // Stands for a volume by its stored values alone. It is not added to the script's roots, so it
    // has no owner.
    model::VolumeRoot* volume(const char* name, const char* lastSeen) {
        auto* root = insert<model::VolumeRoot>("VolumeRoot");
        root->setValue(u"volumeName", QString::fromUtf8(name));
        root->setValue(u"lastSeenFSPath", QString::fromUtf8(lastSeen));
        return root;
    }
};

} // namespace

TEST_F(RootDisplay, AFolderOnAVolumeIsShownWithTheVolumesName) {
    auto* disk = volume("Backup Disk", "/media/vorn/Backup Disk");
    EXPECT_EQ(disk->stringValue(), QStringLiteral("Backup Disk"));
    EXPECT_EQ(disk->completePath(), QStringLiteral("/media/vorn/Backup Disk"));

    // Adding the folder changes what the disk shows, not what the folder shows. The description
    // looks inwards from the root that is asked, so the folder knows nothing of its volume.
    Root* folder = addPathInside(disk, QStringLiteral("Documents"));
    EXPECT_EQ(disk->stringValue(), QStringLiteral("Documents on Backup Disk"));
    EXPECT_EQ(disk->completePath(), QStringLiteral("/media/vorn/Backup Disk/Documents"));
    EXPECT_EQ(folder->stringValue(), QStringLiteral("Documents"));
    EXPECT_EQ(folder->completePath(), QStringLiteral("Documents"));

    // The whole volume: the folder "/" adds nothing.
    folder->setValue(u"path", QStringLiteral("/"));
    EXPECT_EQ(disk->stringValue(), QStringLiteral("Backup Disk"));
    EXPECT_EQ(disk->completePath(), QStringLiteral("/media/vorn/Backup Disk"));

    // A root of the plain entity has a text to show but no path, so the two answers differ.
    auto* unset = insert<Root>("Root");
    EXPECT_EQ(unset->stringValue(), QStringLiteral("No location defined"));
    EXPECT_EQ(unset->completePath(), QString());
}

TEST_F(RootDisplay, ANestedVolumeSpeaksForTheChainAbove) {
    // A folder inside a disk image whose file lies on an external volume.
    auto* disk = volume("Backup Disk", "/media/vorn/Backup Disk");
    Root* imageFile = addPathInside(disk, QStringLiteral("Images/Archive.img"));
    auto* image = addInside<model::DiskImageRoot>(imageFile, "DiskImageRoot");
    image->setValue(u"volumeName", QStringLiteral("Archive"));
    image->setValue(u"lastSeenFSPath", QStringLiteral("/media/vorn/Archive"));
    // The chain is disk, image file, image, folder. The innermost volume replaces all that lies
    // before it: neither "Backup Disk" nor "Images/Archive.img" appears in the results.
    addPathInside(image, QStringLiteral("Letters"));
    EXPECT_EQ(disk->stringValue(), QStringLiteral("Letters on Archive"));
    EXPECT_EQ(disk->completePath(), QStringLiteral("/media/vorn/Archive/Letters"));

    // The same image on a top-level folder path.
    auto* topFile = addRoot<model::PathRoot>("PathRoot");
    topFile->setPath(QStringLiteral("/var/Archive.img"));
    auto* topImage = addInside<model::DiskImageRoot>(topFile, "DiskImageRoot");
    topImage->setValue(u"volumeName", QStringLiteral("Archive"));
    addPathInside(topImage, QStringLiteral("/"));
    EXPECT_EQ(topFile->stringValue(), QStringLiteral("Archive"));
    // This image has no last seen path and its folder "/" adds nothing, so the path of the image
    // file is what remains.
    EXPECT_EQ(topFile->completePath(), QStringLiteral("/var/Archive.img"));
}

TEST_F(RootDisplay, ListMembersAreNamedAfterTheirLeavesWithoutRepeats) {
    auto* list = addRoot<model::ItemizedRoot>("ItemizedRoot");
    EXPECT_EQ(list->stringValue(), QStringLiteral("Empty Itemized List"));

    addPathInside(list, QStringLiteral("/home/me/Backup"));
    // The member of the list is the volume, but its name comes from the folder inside it. The
    // trailing slash is ignored, which gives "Backup" once more.
    addPathInside(addInside(list, "VolumeRoot"), QStringLiteral("Work/Backup/"));
    addPathInside(list, QStringLiteral("/srv/Photos"));
    Root* wholeVolume = addInside(list, "VolumeRoot");
    wholeVolume->setValue(u"volumeName", QStringLiteral("Backup"));
    addPathInside(list, QStringLiteral("/data/Backup-1"));

    list->setSaveNames();
    QStringList names;
    for (const Root* member : list->containedRootsArray())
        names.append(member->name());
    // Names are given in list order. The second "Backup" becomes "Backup-1" and the fourth member
    // "Backup-2", since "Backup-1" is taken. The last leaf is itself called "Backup-1", which is
    // in use by then, so it gets a suffix of its own: "Backup-1-1".
    EXPECT_EQ(names, (QStringList{QStringLiteral("Backup"), QStringLiteral("Backup-1"),
                                  QStringLiteral("Photos"), QStringLiteral("Backup-2"),
                                  QStringLiteral("Backup-1-1")}));
}

TEST_F(RootDisplay, AListShowsItsMembersLeafNamesInOrder) {
    auto* list = addRoot<model::ItemizedRoot>("ItemizedRoot");
    Root* photos = addPathInside(list, QStringLiteral("/srv/Photos"));
    addPathInside(list, QStringLiteral("/home/me/Backup"));
    addPathInside(list, QStringLiteral("/mnt/old/Backup"));
    // Photos was added first, but the raised order puts it behind the two backups. Both the
    // numbering and the text must follow this order and not that of insertion.
    photos->setValue(u"order", 5);
    list->setSaveNames();
    EXPECT_EQ(list->stringValue(), QStringLiteral("List: Backup, Backup-1, Photos"));
    // A list has no leaf of its own and answers with that of its first member.
    EXPECT_EQ(list->leafName(), QStringLiteral("Backup"));
    EXPECT_EQ(list->leafRoots().size(), 3);
}

// The sources are tried from the strongest to the weakest: a name that was set, then the current
// path, then the last seen one. The test goes through them from the weak end.
TEST_F(RootDisplay, NameFallsBackToWhereTheRootIsOrWasLastSeen) {
    auto* root = addRoot<model::PathRoot>("PathRoot");
    EXPECT_EQ(root->name(), QString());
    root->setValue(u"lastSeenFSPath", QStringLiteral("/media/vorn/Old/"));
    EXPECT_EQ(root->name(), QStringLiteral("Old"));
    root->setLocalFSPath(QStringLiteral("/home/me/Current"));
    EXPECT_EQ(root->name(), QStringLiteral("Current"));
    EXPECT_EQ(root->lastSeenFSPath(), QStringLiteral("/home/me/Current"));
    // Setting a path also records it as last seen, but clearing it must leave that record, or the
    // root would lose its name once closed.
    root->setLocalFSPath(QString());
    EXPECT_EQ(root->localFSPath(), QString());
    EXPECT_EQ(root->lastSeenFSPath(), QStringLiteral("/home/me/Current"));
    root->setName(QStringLiteral("Mine"));
    EXPECT_EQ(root->name(), QStringLiteral("Mine"));
}

TEST_F(RootDisplay, RunOnMountIsTheVolumesOwnSwitchOrTheNestedVolumes) {
    // Without a volume there is nothing to hold the switch, so turning it on has no effect.
    auto* unset = insert<Root>("Root");
    unset->setRunOnMountActive(true);
    EXPECT_FALSE(unset->runOnMountActive());
    EXPECT_EQ(unset->runOnMountString(), QStringLiteral("No location defined"));

    auto* disk = volume("Backup Disk", "/media/vorn/Backup Disk");
    addPathInside(disk, QStringLiteral("Documents"));
    disk->setRunOnMountActive(true);
    EXPECT_TRUE(disk->autorunOnMount());
    EXPECT_TRUE(disk->runOnMountActive());
    EXPECT_EQ(disk->runOnMountString(), QStringLiteral("/media/vorn/Backup Disk"));

    // With an image inside, the image's volume answers.
    auto* outer = volume("Outer", "/media/vorn/Outer");
    Root* imageFile = addPathInside(outer, QStringLiteral("disk.img"));
    auto* image = addInside<model::DiskImageRoot>(imageFile, "DiskImageRoot");
    image->setValue(u"lastSeenFSPath", QStringLiteral("/media/vorn/Inner"));
    // The switch is set on the outer volume but lands on the image. The outer volume's own flag
    // stays false, so mounting the outer disk alone is not what it stands for.
    outer->setRunOnMountActive(true);
    EXPECT_TRUE(image->autorunOnMount());
    EXPECT_FALSE(outer->autorunOnMount());
    EXPECT_EQ(outer->runOnMountString(), QStringLiteral("/media/vorn/Inner"));
}

// A root below the top takes owner and detail from its outermost container: the folder in the
// second root answers 1, as that root does. The archive answers with a word instead of an index,
// and a root without a script gives an invalid value.
TEST_F(RootDisplay, OwnerAndTheRootDetailOfEvents) {
    Root* first = addRoot("PathRoot");
    auto* second = addRoot<model::VolumeRoot>("VolumeRoot");
    Root* folder = addPathInside(second, QStringLiteral("Documents"));
    auto* archive = insert<model::VolumeRoot>("VolumeRoot");
    script->setToOne(u"archive", archive);
    Root* archiveFolder = addPathInside(archive, QStringLiteral("Old"));
    auto* loose = insert<model::PathRoot>("PathRoot");

    EXPECT_EQ(folder->owner(), script);
    EXPECT_EQ(archiveFolder->owner(), script);
    EXPECT_EQ(loose->owner(), nullptr);
    EXPECT_EQ(first->detailsWhichRootValue(), QVariant(0u));
    EXPECT_EQ(folder->detailsWhichRootValue(), QVariant(1u));
    EXPECT_EQ(archive->detailsWhichRootValue(), QVariant(QStringLiteral("Archive")));
    EXPECT_EQ(archiveFolder->detailsWhichRootValue(), QVariant(QStringLiteral("Archive")));
    EXPECT_FALSE(loose->detailsWhichRootValue().isValid());

    // The master root is also one of the roots and keeps its index.
    script->setToOne(u"masterRoot", second);
    EXPECT_EQ(folder->owner(), script);
    EXPECT_EQ(folder->detailsWhichRootValue(), QVariant(1u));
}
