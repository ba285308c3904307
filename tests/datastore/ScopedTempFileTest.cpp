/*
 * Checks ScopedTempFile, which owns a file it creates in the run temp folder of a clsFVF instance
 * and registers in that instance's temp file list. The file is removed when its owner goes out of
 * scope, when an exception leaves the scope, and even after the list was cleared meanwhile.
 * release() gives up ownership and leaves the file and its registration in place, and adopt()
 * takes ownership of an existing path again. A move hands ownership over, so the file is removed
 * only once, and assigning a new file to a holder first removes the old one.
 */
#include "datastore/clsFVF.h"

#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace scoped_temp_file_test {

namespace {

class ScopedTempFileTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // The FVF instance is reset before each test so the list counts checked below start from
        // the reset instance.
        ResetFVF();
    }
};

TEST_F(ScopedTempFileTest, LivesInTheRunFolderRegisteredUntilTheScopeEnds)
{
    QString path;
    {
        const ScopedTempFile file;
        path = file.path();
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(QFileInfo(path).absolutePath(), FVF().RunTempFolder());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("~1r")));
        EXPECT_EQ(FVF().TempFileListCount(), 1);
        // Contents are written so that removal is checked on a file that holds data.
        fvtest::writeBytes(path, "entschlüsselt");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

TEST_F(ScopedTempFileTest, GoesWhenAnExceptionLeavesTheScope)
{
    QString path;
    EXPECT_THROW(
        {
            const ScopedTempFile file;
            path = file.path();
            throw platform::RuntimeError(61, QStringLiteral("Disk full"));
        },
        platform::RuntimeError);
    EXPECT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ScopedTempFileTest, GoesAlsoWhenSomethingTookItOffTheList)
{
    // A decryption unregisters its target before it writes it.
    QString path;
    {
        const ScopedTempFile file;
        path = file.path();
        // The registration is cleared before the scope ends; removal of the file must not depend
        // on it.
        FVF().TempFileListClear();
        fvtest::writeBytes(path, "Klartext");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ScopedTempFileTest, ReleasedFileStaysRegisteredAndAdoptedFileGoes)
{
    QString path;
    {
        ScopedTempFile file;
        // release() returns the path and leaves the holder empty, so nothing is removed when this
        // scope ends.
        path = file.release();
        EXPECT_TRUE(file.path().isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(FVF().TempFileListCount(), 1);
    {
        const ScopedTempFile adopted = ScopedTempFile::adopt(path);
        EXPECT_EQ(adopted.path(), path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

TEST_F(ScopedTempFileTest, MovedOwnershipRemovesOnceAndReplacingRemovesTheOld)
{
    // A holder built from nullptr owns no file and has an empty path.
    ScopedTempFile holder(nullptr);
    EXPECT_TRUE(holder.path().isEmpty());
    QString first;
    {
        ScopedTempFile file;
        first = file.path();
        holder = std::move(file);
    }
    // The moved-from holder ended its scope without removing the file that `holder` now owns.
    EXPECT_TRUE(QFileInfo::exists(first));
    // Assigning a new file removes the previous one, `first`, and takes the new path.
    holder = ScopedTempFile();
    EXPECT_FALSE(QFileInfo::exists(first));
    const QString second = holder.path();
    holder.remove();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(holder.path().isEmpty());
}

TEST_F(ScopedTempFileTest, BelongsToTheInstanceItWasMadeFor)
{
    clsFVF own;
    QString path;
    {
        // Built for `own`, the file is registered in that instance's list and not in FVF()'s.
        const ScopedTempFile file(own);
        path = file.path();
        EXPECT_EQ(own.TempFileListCount(), 1);
        EXPECT_EQ(FVF().TempFileListCount(), 0);
    }
    EXPECT_EQ(own.TempFileListCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace

} // namespace scoped_temp_file_test
