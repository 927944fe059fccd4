/*
 * Tests two preference stores. SettingsPreferenceStore keeps text and flags in an INI file: values
 * must survive a reopen exactly, a damaged file reads as empty and is copied to path.damaged when
 * first written, and a file or folder that cannot be written makes writes or sync return false
 * while values already held can still be read. MemoryPreferenceStore keeps values in memory with
 * switches that make writes or sync fail, for use by other tests.
 */
#include "data/memory_preference_store.h"
#include "data/settings_preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using ::testing::UnorderedElementsAre;

namespace {

// JSON with quotes, commas, brackets, a leading @, non-ASCII text and a line break: what the stores
// keep under their keys.
const QString awkwardText = uR"(@{"rpc":"trevando_command_v1","params":{"reason":"Reçu « 5 000 », merci ; 😀
fin\"","k":"1;2=3"}})"_s;

// ASSERT inside a void helper returns only from the helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The nested folder does not exist yet; an empty text reopens as empty, not absent; removing a key
// that was never set still succeeds.
TEST(SettingsPreferenceStore, ValuesSurviveAReopenExactly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"nested/preferences.ini"_s);
    {
        SettingsPreferenceStore store(path);
        EXPECT_TRUE(store.setText(u"trevando.pending.user-1"_s, awkwardText));
        EXPECT_TRUE(store.setText(u"trevando.scope.v1.user-1"_s, u"plain"_s));
        EXPECT_TRUE(store.setText(u"trevando.empty"_s, QString()));
        EXPECT_TRUE(store.setFlag(u"trevando.flag.on"_s, true));
        EXPECT_TRUE(store.setFlag(u"trevando.flag.off"_s, false));
        EXPECT_TRUE(store.setText(u"trevando.removed"_s, u"x"_s));
        EXPECT_TRUE(store.remove(u"trevando.removed"_s));
        EXPECT_TRUE(store.remove(u"trevando.never-there"_s));
        EXPECT_TRUE(store.sync());
    }
    SettingsPreferenceStore reopened(path);
    EXPECT_EQ(reopened.text(u"trevando.pending.user-1"_s), awkwardText);
    EXPECT_EQ(reopened.text(u"trevando.scope.v1.user-1"_s), u"plain"_s);
    EXPECT_EQ(reopened.text(u"trevando.empty"_s), QString());
    EXPECT_EQ(reopened.flag(u"trevando.flag.on"_s), true);
    EXPECT_EQ(reopened.flag(u"trevando.flag.off"_s), false);
    EXPECT_EQ(reopened.text(u"trevando.removed"_s), std::nullopt);
    // A key stored as text reads as no flag: each value keeps its type.
    EXPECT_EQ(reopened.flag(u"trevando.scope.v1.user-1"_s), std::nullopt);
    // Only the five live keys remain; the removed key leaves no trace.
    EXPECT_THAT(reopened.keys(),
                UnorderedElementsAre(u"trevando.pending.user-1"_s, u"trevando.scope.v1.user-1"_s,
                                     u"trevando.empty"_s, u"trevando.flag.on"_s, u"trevando.flag.off"_s));
}

// Binary bytes and an unclosed section header both count as damaged.
TEST(SettingsPreferenceStore, ADamagedFileReadsAsEmptyAndIsSetAsideByTheFirstWrite) {
    const QList<std::pair<const char*, QByteArray>> files = {
        {"binary", QByteArray("\x00\xff\xfe[\x01\x02]\n=\x00\xc3", 11)},
        {"broken section", QByteArray("[General\ntrevando.a=1\n")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.ini"_s);
        writeFile(path, bytes);
        {
            SettingsPreferenceStore store(path);
            EXPECT_EQ(store.text(u"trevando.a"_s), std::nullopt);
            EXPECT_EQ(store.flag(u"trevando.a"_s), std::nullopt);
            EXPECT_TRUE(store.keys().isEmpty());
            // With a damaged file, sync reports failure before any write.
            EXPECT_FALSE(store.sync());
            // Only reads so far: the file is as it was.
            EXPECT_EQ(readFile(path), bytes);
            EXPECT_TRUE(store.setText(u"trevando.b"_s, u"value"_s));
            EXPECT_TRUE(store.sync());
            EXPECT_THAT(store.keys(), UnorderedElementsAre(u"trevando.b"_s));
        }
        // The first write keeps the damaged bytes in path.damaged, and the new file holds only the
        // new key.
        EXPECT_EQ(readFile(path + u".damaged"_s), bytes);
        SettingsPreferenceStore reopened(path);
        EXPECT_EQ(reopened.text(u"trevando.b"_s), u"value"_s);
        EXPECT_THAT(reopened.keys(), UnorderedElementsAre(u"trevando.b"_s));
    }
}

// With owner read-only permission, writes and removals return false and the stored value can still
// be read.
TEST(SettingsPreferenceStore, AnUnwritableFileReportsFailureAndKeepsReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    writeFile(path, "[General]\ntrevando.a=kept\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // Skips when the process can open a read-only file for writing anyway, since the test would
    // then prove nothing.
    if (QFile(path).open(QIODevice::WriteOnly | QIODevice::Append)) {
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    SettingsPreferenceStore store(path);
    EXPECT_EQ(store.text(u"trevando.a"_s), u"kept"_s);
    EXPECT_FALSE(store.setText(u"trevando.b"_s, u"lost"_s));
    EXPECT_FALSE(store.remove(u"trevando.a"_s));
    EXPECT_EQ(store.text(u"trevando.a"_s), u"kept"_s);
}

// A flush that cannot create the file fails on every try but keeps the value in memory; once the
// path is free, the next write and sync save both the earlier and the new value.
TEST(SettingsPreferenceStore, AFailedFlushIsReportedAndTheStoreRecoversOnceTheDiskDoes) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"sub"_s);
    const QString path = folder + u"/preferences.ini"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsPreferenceStore store(path);
    EXPECT_TRUE(store.setText(u"trevando.a"_s, u"1"_s));

    // The folder turns into a file before the flush: nothing can be written.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "x");
    EXPECT_FALSE(store.sync());
    EXPECT_EQ(store.text(u"trevando.a"_s), u"1"_s);
    EXPECT_FALSE(store.sync());

    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(store.setText(u"trevando.b"_s, u"2"_s));
    EXPECT_TRUE(store.sync());
    SettingsPreferenceStore reopened(path);
    EXPECT_EQ(reopened.text(u"trevando.a"_s), u"1"_s);
    EXPECT_EQ(reopened.text(u"trevando.b"_s), u"2"_s);
}

// Reads of a folder find nothing; setText may accept, but a write and a successful sync never both
// happen, and the folder stays a folder.
TEST(SettingsPreferenceStore, AFolderInPlaceOfTheFileReadsNothingAndRefusesWrites) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    ASSERT_TRUE(QDir().mkpath(path));
    SettingsPreferenceStore store(path);
    EXPECT_EQ(store.text(u"trevando.a"_s), std::nullopt);
    EXPECT_TRUE(store.keys().isEmpty());
    const bool accepted = store.setText(u"trevando.a"_s, u"1"_s);
    EXPECT_FALSE(accepted && store.sync());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Text and flags are kept apart, so the text "true" is no flag; sync clears unsynced changes.
TEST(MemoryPreferenceStore, KeepsTypesAndPlaysFailures) {
    MemoryPreferenceStore store;
    EXPECT_TRUE(store.setText(u"t"_s, u"true"_s));
    EXPECT_TRUE(store.setFlag(u"f"_s, true));
    EXPECT_EQ(store.flag(u"t"_s), std::nullopt);
    EXPECT_EQ(store.text(u"f"_s), std::nullopt);
    EXPECT_TRUE(store.hasUnsyncedChanges());
    EXPECT_TRUE(store.sync());
    EXPECT_FALSE(store.hasUnsyncedChanges());

    // With failWrites, setText and remove return false and leave the old value.
    store.setFailWrites(true);
    EXPECT_FALSE(store.setText(u"t"_s, u"changed"_s));
    EXPECT_FALSE(store.remove(u"f"_s));
    EXPECT_EQ(store.text(u"t"_s), u"true"_s);
    store.setFailWrites(false);
    // With failSync, writes still succeed, sync returns false and the changes stay unsynced;
    // syncCount is 1 after one succeeded and one failed sync.
    store.setFailSync(true);
    EXPECT_TRUE(store.setText(u"t"_s, u"changed"_s));
    EXPECT_FALSE(store.sync());
    EXPECT_TRUE(store.hasUnsyncedChanges());
    EXPECT_EQ(store.syncCount(), 1);
}

} // namespace
