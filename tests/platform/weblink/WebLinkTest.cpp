// The link component: how it splits commands, where it finds the browser, and that the address
// reaches the browser as one argument with no shell anywhere in between.

#include "WebLink.h"

#include "AboutSupport.h"
#include "ShellWords.h"
#include "WebBrowser.h"

#include <gtest/gtest.h>

using namespace scxtest;

namespace {

// An address that a shell would tear apart or act on.
const QString Awkward =
    QStringLiteral("mailto:a@example.com?subject=it's \"x\" $(touch z); y `id` & | *");

TEST(SplitCommandWords, QuotesAndEscapesAsAShellWouldWithoutExpansion) {
    const struct {
        const char* Command;
        std::optional<QStringList> Words;
    } cases[] = {
        {"", QStringList{}},
        {"  a \t b\n c  ", QStringList{"a", "b", "c"}},
        {"'a  b' \"c d\"", QStringList{"a  b", "c d"}},
        {"x'y'\"z\"w", QStringList{"xyzw"}},
        {"'' \"\" x", QStringList{"", "", "x"}},
        {R"("a\"b\\c\$d\`e\x")", QStringList{R"(a"b\c$d`e\x)"}},
        {R"('a\"b')", QStringList{R"(a\"b)"}},
        {R"(a\ b c\'d)", QStringList{"a b", "c'd"}},
        {"a\\\nb c", QStringList{"ab", "c"}},
        {"$HOME $(id) `id` ; | && *", QStringList{"$HOME", "$(id)", "`id`", ";", "|", "&&", "*"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {"\"a\\\"", std::nullopt},
        {"trailing\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        EXPECT_EQ(platform::SplitCommandWords(QString::fromUtf8(c.Command)), c.Words);
    }
}

class WebLinkTest : public ::testing::Test {
protected:
    EnvGuard Browser_{"BROWSER"};
    EnvGuard Path_{"PATH"};
    EnvGuard DataDirs_{"XDG_DATA_DIRS"};
    Recorder Rec_;

    void SetUp() override {
        Browser_.Unset();
        // Nothing on PATH unless a test puts it there: no real xdg-settings or x-www-browser.
        qputenv("PATH", FreshDir(QStringLiteral("path")).toUtf8());
        qputenv("XDG_DATA_DIRS", FreshDir(QStringLiteral("data-dirs")).toUtf8());
    }
    void TearDown() override {
        QDir(QStringLiteral("%1/applications").arg(qEnvironmentVariable("XDG_DATA_HOME")))
            .removeRecursively();
    }
    static QString PathDir() { return qEnvironmentVariable("PATH"); }

    // A stand-in xdg-settings on PATH that names Id as the default web browser.
    static void FakeXdgSettings(const QByteArray& Id, int Status = 0) {
        WriteFile(PathDir() + QStringLiteral("/xdg-settings"),
                  "#!/bin/sh\n"
                  "[ \"$1 $2\" = \"get default-web-browser\" ] || exit 3\n"
                  "echo '" +
                      Id +
                      "'\n"
                      "exit " +
                      QByteArray::number(Status) + "\n",
                  true);
    }
    static void DesktopEntry(const QString& Folder, const QString& Id, const QByteArray& Text) {
        QDir().mkpath(Folder);
        WriteFile(Folder + u'/' + Id, Text, false);
    }
    static QString HomeApplications() {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    }
    QByteArray Rec8() const { return Rec_.Path().toUtf8(); }
};

TEST_F(WebLinkTest, BrowserVariableForms) {
    const QString noExec = FreshDir(QStringLiteral("noexec")) + QStringLiteral("/browser");
    WriteFile(noExec, "#!/bin/sh\n", false);
    const struct {
        QString Value;
        QStringList Args;
    } cases[] = {
        {Rec_.Path(), {Awkward}},
        {Rec_.Path() + " --new-window", {"--new-window", Awkward}},
        {Rec_.Path() + " --url=%s --x", {"--url=" + Awkward, "--x"}},
        {Rec_.Path() + " 100%% %s", {"100%", Awkward}},
        {"'" + Rec_.Path() + "' 'two words'", {"two words", Awkward}},
        // Tried in turn: a missing program, a file that can't be run, a broken quote.
        {"/nonexistent/browser:" + Rec_.Path() + " -a", {"-a", Awkward}},
        {noExec + "::'unterminated:" + Rec_.Path(), {Awkward}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        qputenv("BROWSER", c.Value.toUtf8());
        EXPECT_TRUE(platform::StartWebBrowser(Awkward));
        EXPECT_EQ(Rec_.Calls(), std::vector<QStringList>{c.Args});
    }
}

TEST_F(WebLinkTest, ShellSyntaxInBrowserRunsNothingButTheNamedProgram) {
    const QString side = FreshDir(QStringLiteral("side-effects"));
    const QString value =
        Rec_.Path() + QStringLiteral(" ';' 'touch %1/a' or $(touch %1/b) \"$(touch %1/c)\" "
                                     "`touch %1/d` && touch %1/e | tee %1/f > %1/g")
                          .arg(side);
    qputenv("BROWSER", value.toUtf8());
    platform::TWebLink link;
    link.SetEMail(QStringLiteral("kestrowell@example.com"));
    link.SetEMailSubject(QStringLiteral("Kestrowell program"));
    ASSERT_TRUE(link.SendEMail());
    const QStringList expected = {";",
                                  "touch " + side + "/a",
                                  "or",
                                  "$(touch",
                                  side + "/b)",
                                  "$(touch " + side + "/c)",
                                  "`touch",
                                  side + "/d`",
                                  "&&",
                                  "touch",
                                  side + "/e",
                                  "|",
                                  "tee",
                                  side + "/f",
                                  ">",
                                  side + "/g",
                                  "mailto:kestrowell@example.com?subject=Kestrowell program"};
    EXPECT_EQ(Rec_.Calls(), std::vector<QStringList>{expected});
    EXPECT_EQ(QDir(side).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{})
        << "something other than the named program ran";
}

TEST_F(WebLinkTest, DesktopDefaultBrowserFromItsExecLine) {
    FakeXdgSettings("fake-browser.desktop");
    DesktopEntry(HomeApplications(), "fake-browser.desktop",
                 "# a comment\n"
                 "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=Fake\n"
                 "Exec[de]=/nonexistent %u\n"
                 "Exec = \"" +
                     Rec8() +
                     "\" --new %U %i --name=%c \"quoted \\\\\"arg\\\\\"\" 100%%\n"
                     "[Desktop Action private]\n"
                     "Exec=/nonexistent --private %u\n");
    // The user's own folder comes before the system's.
    DesktopEntry(qEnvironmentVariable("XDG_DATA_DIRS") + QStringLiteral("/applications"),
                 "fake-browser.desktop", "[Desktop Entry]\nExec=/nonexistent %u\n");
    EXPECT_TRUE(platform::StartWebBrowser(Awkward));
    const QStringList fromHome = {"--new", Awkward, "--name=", "quoted \"arg\"", "100%"};
    EXPECT_EQ(Rec_.Calls(), std::vector<QStringList>{fromHome});

    // Found in a system folder; without a field code the address is appended.
    QFile::remove(HomeApplications() + QStringLiteral("/fake-browser.desktop"));
    DesktopEntry(qEnvironmentVariable("XDG_DATA_DIRS") + QStringLiteral("/applications"),
                 "fake-browser.desktop", "[Desktop Entry]\nExec=" + Rec8() + " --system\n");
    EXPECT_TRUE(platform::StartWebBrowser(Awkward));
    const QStringList fromSystem = {"--system", Awkward};
    EXPECT_EQ(Rec_.Calls(), std::vector<QStringList>{fromSystem});
}

TEST_F(WebLinkTest, XWwwBrowserOnPathIsTheLastResort) {
    QFile::copy(Rec_.Path(), PathDir() + QStringLiteral("/x-www-browser"));
    // An xdg-settings that answers nothing usable falls through to it.
    FakeXdgSettings("missing.desktop");
    platform::TWebLink link;
    link.SetUrl(QStringLiteral("www.example.com/kestrowell"));
    EXPECT_TRUE(link.OpenUrl());
    EXPECT_EQ(Rec_.Calls(), std::vector<QStringList>{{"www.example.com/kestrowell"}});
}

TEST_F(WebLinkTest, NoBrowserFoundIsAFailedStart) {
    // The answer of xdg-settings names a file in the applications folders, nothing else.
    DesktopEntry(qEnvironmentVariable("XDG_DATA_HOME"), "escape.desktop",
                 "[Desktop Entry]\nExec=" + Rec8() + " %u\n");
    DesktopEntry(HomeApplications(), "noexec.desktop", "[Desktop Entry]\nName=No Exec\n");
    DesktopEntry(HomeApplications(), "broken.desktop", "[Desktop Entry]\nExec=\"" + Rec8() + "\n");
    DesktopEntry(HomeApplications(), "failing.desktop", "[Desktop Entry]\nExec=" + Rec8() + "\n");
    const struct {
        const char* What;
        std::function<void()> Arrange;
    } cases[] = {
        {"nothing at all", [] {}},
        {"BROWSER names a missing program",
         [] { qputenv("BROWSER", "/nonexistent:also-missing"); }},
        {"xdg-settings answers a path",
         [] { FakeXdgSettings(qgetenv("XDG_DATA_HOME") + "/escape.desktop"); }},
        {"desktop entry without Exec", [] { FakeXdgSettings("noexec.desktop"); }},
        {"Exec with a broken quote", [] { FakeXdgSettings("broken.desktop"); }},
        {"xdg-settings fails", [] { FakeXdgSettings("failing.desktop", 1); }},
        {"xdg-settings names no desktop entry", [] { FakeXdgSettings("failing"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Arrange();
        EXPECT_FALSE(platform::StartWebBrowser(Awkward));
        qunsetenv("BROWSER");
        QFile::remove(PathDir() + QStringLiteral("/xdg-settings"));
    }
    platform::TWebLink link;
    EXPECT_FALSE(link.OpenUrl());
    EXPECT_FALSE(link.SendEMail());
}

} // namespace
