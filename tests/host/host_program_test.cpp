/*
 * Checks how the host program fails at start-up when its module is missing or unusable. Each case
 * copies the built program into its own temporary directory, so only what the case puts in data/
 * is visible beside it. The case then runs the copy to completion and expects exit code 1 and the
 * view-controller failure message on standard error.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one run; exitCode stays -1 unless the process ended normally.
struct ProgramRun {
    int exitCode = -1;
    QByteArray standardError;
};

// Runs a copy of the program from a directory of its own, so that data/ is whatever the test put there.
ProgramRun runCopy(const QTemporaryDir& dir) {
    // The copy is placed in the temporary directory itself, so the data directory the program sees
    // is the one next to that copy.
    const QString program = dir.filePath(u"trevando"_s);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(TREVANDO_HOST_PROGRAM), program));
    QProcess process;
    process.setProgram(program);
    process.start();
    // Waits at most 30000 ms; a run that times out or crashes is reported as exit code -1.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError()};
}

} // namespace

TEST(HostProgram, MissingOrUnusableModuleFailsWithExitCodeOne) {
    struct Case {
        const char* name;
        QByteArray moduleContent; // empty: no data directory at all
    };
    // The first case writes nothing and gets no data directory; the second writes text that is not
    // a library to data/app.so.
    for (const Case& c : {Case{"no data directory", {}}, Case{"not a library", "not an ELF file"}}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (!c.moduleContent.isEmpty()) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(u"data"_s));
            QFile module(dir.filePath(u"data/app.so"_s));
            ASSERT_TRUE(module.open(QIODevice::WriteOnly));
            module.write(c.moduleContent);
        }
        const ProgramRun run = runCopy(dir);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.standardError.contains("Failed to create view controller.\n"))
            << c.name << ": " << run.standardError.toStdString();
    }
}
