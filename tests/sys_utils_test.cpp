/*
 * Checks the platform file helpers. SystemPath turns backslash-separated paths into slashes.
 * ChangeFileExt replaces only the extension of the name after the last slash. FileExists accepts
 * only plain files, without following symlinks, in either path style.
 */
#include "platform/sys_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/scratch_directory.h"

namespace {

TEST(SysUtilsTest, SystemPathTurnsBackslashesIntoSlashes) {
    EXPECT_EQ(SystemPath("MAP\\map.bmp"), "MAP/map.bmp");
    EXPECT_EQ(SystemPath("TEXTURES\\Sky\\day_fr.jpg"), "TEXTURES/Sky/day_fr.jpg");
    EXPECT_EQ(SystemPath("save.dat"), "save.dat");
}

TEST(SysUtilsTest, ChangeFileExtReplacesOnlyTheLastNamesExtension) {
    EXPECT_EQ(ChangeFileExt("build/orvalle", ".ini"), "build/orvalle.ini");
    EXPECT_EQ(ChangeFileExt("/usr/bin/orvalle.exe", ".ini"), "/usr/bin/orvalle.ini");
    // The dot in the directory part is not an extension, so the extension is appended to the bare
    // name.
    EXPECT_EQ(ChangeFileExt("a.b/c", ".ini"), "a.b/c.ini");
    EXPECT_EQ(ChangeFileExt("a.b/c.d.e", ".ini"), "a.b/c.d.ini");
    EXPECT_EQ(ChangeFileExt("orvalle", ".ini"), "orvalle.ini");
    // After the last slash the name is empty, so the extension is appended to it.
    EXPECT_EQ(ChangeFileExt("dir/", ".ini"), "dir/.ini");
}

TEST(SysUtilsTest, FileExistsCountsPlainFilesOnly) {
    ScratchDirectory dir;
    CurrentDirectory here(dir.Path());
    ASSERT_EQ(mkdir("MAP", 0755), 0);
    WriteFileBytes("MAP/map.bmp", "");
    ASSERT_EQ(mkdir("MAP/sub", 0755), 0);
    ASSERT_EQ(symlink("map.bmp", "MAP/link.bmp"), 0);
    ASSERT_EQ(symlink("sub", "MAP/link_dir"), 0);
    EXPECT_TRUE(FileExists("MAP\\map.bmp"));
    EXPECT_TRUE(FileExists("MAP/map.bmp"));
    ASSERT_EQ(mkfifo("MAP/pipe", 0600), 0);
    // A symlink to a plain file does not count, so FileExists does not follow links.
    EXPECT_FALSE(FileExists("MAP\\link.bmp"));
    EXPECT_FALSE(FileExists("MAP\\pipe"));
    EXPECT_FALSE(FileExists("MAP"));
    EXPECT_FALSE(FileExists("MAP\\sub"));
    EXPECT_FALSE(FileExists("MAP\\link_dir"));
    EXPECT_FALSE(FileExists("MAP\\none.bmp"));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
