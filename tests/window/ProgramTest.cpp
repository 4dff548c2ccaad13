// The built program as a user or cron starts it: a copy beside its own settings file.
#include "platform/ProgramPaths.h"
#include "support/Version.h"
#include "tests/window/WindowFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

std::string CopyProgram(const WindowFixture& f) {
    std::filesystem::copy_file(VOLUMETRA_BIN, f.basePath);
    return f.basePath;
}

// As from cron: no display and no platform chosen, so the program must choose one itself.
// `platform` other than offscreen names one Qt cannot start with. `errors` keeps standard error
// to read instead of passing it on.
void Start(QProcess& process, const std::string& program, const QStringList& arguments,
           bool asCron = false, const char* platform = "offscreen", bool errors = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (asCron)
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(errors ? QProcess::SeparateChannels
                                         : QProcess::ForwardedErrorChannel);
    process.start(QString::fromStdString(program), arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
}

} // namespace

TEST(Program, HeadlessAutoRunSurveysReportsSavesAndExits) {
    WindowFixture f;
    const std::string program = CopyProgram(f);
    f.tree.MakeFolder("tree");
    f.tree.MakeFolder("tree/sub");
    f.tree.MakeFile("tree/sub/file", 5000);
    f.tree.MakeFolder("html");
    f.WriteSettings({"AUTO=1", "HIDE=1", "BACK=0", "QUIT=1", "ADDD=0",
                     "PATH=" + f.tree.Path("html/"), "SURVEY11=" + f.tree.Path("tree"),
                     "SURVEY13=" + f.tree.Path("tree/sub"), "SURVEY42=" + f.tree.Path("tree")});
    QProcess process;
    // Qt's own arguments are taken out before the program looks for its words.
    Start(process, program, {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    for (const char* cell : {"11", "13", "42"}) {
        const std::vector<std::string> lines =
            WindowFixture::ReadProgramFile(f.basePath + "_" + cell + ".vmr");
        EXPECT_GE(lines.size(), 2u) << cell;
        // The report, and beside it its map page and, for the second survey of a folder, the
        // comparison with the survey before it.
        EXPECT_TRUE(FileExists(f.tree.Path("html/VLMT_") + cell + ".html")) << cell;
        EXPECT_TRUE(FileExists(f.tree.Path("html/VLMT_") + cell + "_map.html")) << cell;
    }
    // Slots 1 and 4 surveyed the same folder side by side: whichever ended second has the
    // comparison with the other ready to open, and the program waited for it before it ended.
    EXPECT_NE(FileExists(f.tree.Path("html/VLMT_11_diff.html")),
              FileExists(f.tree.Path("html/VLMT_42_diff.html")));
    const std::vector<std::string> report =
        WindowFixture::ReadProgramFile(f.tree.Path("html/VLMT_13.html"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "<html>");
    const std::vector<std::string> saved = f.ReadSettings();
    ASSERT_EQ(saved.size(), 52u);
    EXPECT_EQ(saved[7], "AUTO=1");
    EXPECT_EQ(saved[9], "HIDE=1");
    EXPECT_EQ(saved[11], "QUIT=1");
    EXPECT_EQ(saved[14], "SURVEY11=" + f.tree.Path("tree/"));
}

TEST(Program, WithoutDisplayRunsOffscreenAndTellsItsVersion) {
    WindowFixture f;
    const std::string program = CopyProgram(f);
    f.tree.MakeFolder("tree");
    f.WriteSettings({"AUTO=1", "HIDE=1", "BACK=0", "QUIT=1", "SURVEY11=" + f.tree.Path("tree")});
    QProcess process;
    Start(process, program, {}, true);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_GE(WindowFixture::ReadProgramFile(f.basePath + "_11.vmr").size(), 2u);

    QProcess version;
    Start(version, program, {QStringLiteral("--version")}, true);
    ASSERT_TRUE(version.waitForFinished(10000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(version.readAllStandardOutput().toStdString(), "volumetra " VOLUMETRA_VERSION "\n");
}

TEST(Program, AnswersAndEndsWhereTheWindowCouldNotBeUsed) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::vector<std::string> settings; // none: no settings file
        bool asCron;
        int status;
        const char* out; // found in standard output
        const char* err; // found in standard error
    };
    const Case cases[] = {
        // A platform Qt cannot start with shows that no application was made.
        {"help", {QStringLiteral("--help")}, {}, false, 0, "NOAUTO", ""},
        {"no display", {}, {}, true, 1, "", "volumetra-survey"},
        {"no display, auto-run switched off",
         {QStringLiteral("noauto")},
         {"AUTO=1", "HIDE=1", "BACK=0", "QUIT=1"},
         true,
         1,
         "",
         "volumetra-survey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        const std::string program = CopyProgram(f);
        if (!c.settings.empty()) f.WriteSettings(c.settings);
        QProcess process;
        Start(process, program, c.arguments, c.asCron, "no-such-platform", true);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.status);
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        if (c.status == 0) {
            EXPECT_NE(out.find("NOHIDE"), std::string::npos) << out;
            EXPECT_TRUE(err.empty()) << err;
        }
        // Nothing was run, so nothing was saved.
        EXPECT_EQ(f.ReadSettings().size(), c.settings.size());
    }
}

TEST(Program, SigtermAfterTheAutoRunSavesAndExitsCleanly) {
    // What a signal does to running surveys is the window's to show; here it must reach the
    // window at all, once the surveys have been started, and end the program cleanly.
    WindowFixture f;
    const std::string program = CopyProgram(f);
    f.tree.MakeFolder("tree");
    f.tree.MakeFile("tree/file", 100);
    f.WriteSettings({"AUTO=1", "HIDE=0", "SURVEY11=" + f.tree.Path("tree"),
                     "SURVEY21=" + f.tree.Path("tree"), "MEMO=0"});
    QProcess process;
    Start(process, program, {});
    ASSERT_TRUE(WaitFor(
        [&] { return FileExists(f.basePath + "_11.vmr") && FileExists(f.basePath + "_21.vmr"); },
        20000));
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const std::vector<std::string> saved = f.ReadSettings();
    ASSERT_EQ(saved.size(), 52u);
    EXPECT_EQ(saved[7], "AUTO=1");
    for (const char* cell : {"11", "21"})
        EXPECT_GE(WindowFixture::ReadProgramFile(f.basePath + "_" + cell + ".vmr").size(), 2u)
            << cell;
}

TEST(Program, KeepsNoFilesInTheFolderItIsInstalledInto) {
    TestTree tree;
    // Root may write /usr/bin, but a package's folder is no place for a user's settings.
    for (const char* installed : {"/usr/bin", "/usr/local/bin", VOLUMETRA_INSTALL_BINDIR})
        EXPECT_FALSE(CanKeepFilesBesideProgram(installed)) << installed;
    EXPECT_TRUE(CanKeepFilesBesideProgram(tree.Root().substr(0, tree.Root().size() - 1)));
}
