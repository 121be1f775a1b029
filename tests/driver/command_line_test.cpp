// The command-line conventions of the four programs, through the built programs: --help, -h and
// --version, also where standard output cannot take them; the usage errors of the tools; a file
// of such a name is still torven's WAX file; the empty tail's hint.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::ProgramPath;
using testing::RunProgram;
using testing::ScratchDir;

// Heads standard output whenever torven takes its arguments as a file name; its answers to --help
// and --version come without it.
const std::string kTitleLine = "TORVEN Varnu 95\n";

// The name begins at the first character that is not a blank and ends at a carriage return, a NUL
// or the end of the tail. Blanks inside or after the name stay part of it. Bytes outside ASCII,
// such as \xe9, pass through unchanged.
TEST(TakeWaxFileName, SkipsLeadingBlanksAndUpperCasesLetters) {
  struct Case {
    std::string tail;
    std::string name;
  };
  // The last tail is built with an explicit length of 7, because a plain literal would end at its
  // NUL and the stop there would go untested.
  for (const Case& c : {Case{"small.wax", "SMALL.WAX"},
                        {"   small.wax", "SMALL.WAX"},
                        {"", ""},
                        {"   ", ""},
                        {"a b.wax ", "A B.WAX "},
                        {"d\xe9j\xe0.wax", "D\xe9J\xe0.WAX"},
                        {"sub/x-1_z.wax", "SUB/X-1_Z.WAX"},
                        {"a.wax\rjunk", "A.WAX"},
                        {std::string("b.wax\0c", 7), "B.WAX"}}) {
    EXPECT_EQ(TakeWaxFileName(c.tail), c.name) << c.tail;
  }
  // Arguments are joined with single blanks, so a name with a blank in it survives without quotes:
  // "a" and "b.wax" become the one name "A B.WAX" once TakeWaxFileName has run.
  EXPECT_EQ(CommandTail({"a", "b.wax"}), "a b.wax");
  EXPECT_EQ(CommandTail({}), "");
}

// The part of `text` from `from` to `to` (both included); empty when either is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  const size_t end = start == std::string::npos ? start : text.find(to, start);
  return end == std::string::npos ? "" : text.substr(start, end + to.size() - start);
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutput) {
  struct Case {
    std::string program;
    std::string argument;
    std::string start;  // how standard output begins
  };
  ScratchDir dir;
  std::string exitStatuses;  // of the first --help; every other says the same
  std::string versionRest;   // what follows the first version line, the same in every program
  for (const Case& c : {Case{"torven", "--help", "usage: torven FILE.WAX\n"},
                        {"torven", "-h", "usage: torven FILE.WAX\n"},
                        {"torven", "--version", "torven " TORVEN_VERSION "\n"},
                        {"pacview", "--help", "usage: pacview "},
                        {"pacview", "-h", "usage: pacview "},
                        {"pacview", "--version", "pacview " TORVEN_VERSION "\n"},
                        {"waxview", "--help", "usage: waxview "},
                        {"waxview", "-h", "usage: waxview "},
                        {"waxview", "--version", "waxview " TORVEN_VERSION "\n"},
                        {"waxgen", "--help", "usage: waxgen "},
                        {"waxgen", "-h", "usage: waxgen "},
                        {"waxgen", "help", "usage: waxgen "},
                        {"waxgen", "--version", "waxgen " TORVEN_VERSION "\n"}}) {
    auto result = RunProgram(c.program, {c.argument}, dir.path());
    const std::string what = c.program + " " + c.argument;
    EXPECT_EQ(result.exitStatus, 0) << what;
    EXPECT_EQ(result.standardOutput.rfind(c.start, 0), 0u) << what << "\n" << result.standardOutput;
    EXPECT_EQ(result.standardError, "") << what;
    const std::string& out = result.standardOutput;
    if (c.argument == "--help") {
      // Every --help ends with the one table of exit statuses and points to the manual page.
      const std::string table = Between(out, "\nExit status:\n  0  ", "\n  128 + the signal");
      EXPECT_NE(table, "") << what;
      if (exitStatuses.empty()) exitStatuses = table;
      EXPECT_EQ(table, exitStatuses) << what;
      EXPECT_EQ(out.substr(out.find(table) + table.size()),
                "  stopped by a signal (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)\n\nMore in " +
                    c.program + "(1).\n")
          << what;
    }
    if (c.argument == "--version") {
      // The copyright, the licence and the warranty, alike in every program.
      const std::string rest = out.substr(out.find('\n') + 1);
      EXPECT_EQ(rest.rfind("Copyright (c) ", 0), 0u) << what << "\n" << out;
      EXPECT_NE(rest.find("\nLicense: MIT "), std::string::npos) << what;
      EXPECT_NE(rest.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"),
                std::string::npos)
          << what;
      if (versionRest.empty()) versionRest = rest;
      EXPECT_EQ(rest, versionRest) << what;
    }
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << what << ": " << out.substr(start, end - start);
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CommandLine, AnswersThatCannotBeWrittenAreToldAndFail) {
  struct Case {
    std::string stdoutIs;
    std::string reason;
  };
  ScratchDir dir;
  for (const std::string program : {"torven", "pacview", "waxview", "waxgen"}) {
    for (const std::string request : {"--help", "--version"}) {
      for (const Case& c :
           {Case{"full", "No space left on device"}, {"closed", "Bad file descriptor"}}) {
        const auto result = RunProgram(
            TORVEN_RESTRICTED_RUN,
            {"--stdout", c.stdoutIs, "--", ProgramPath(program).string(), request}, dir.path());
        const std::string what = program + " " + request + " to " + c.stdoutIs;
        EXPECT_EQ(result.exitStatus, 2) << what;
        EXPECT_EQ(result.standardError,
                  program + ": standard output cannot be written: " + c.reason + "\n")
            << what;
      }
    }
  }
  EXPECT_TRUE(dir.Names().empty());
}

// A directory with the demo WAX file and palette and the PAC file torven makes of them.
void MakeDemo(const ScratchDir& dir) {
  // The order matters: torven reads the DEMO.WAX that waxgen has just written. The ASSERT macros
  // need a function returning void, and a failure ends this helper, not the test that called it.
  ASSERT_EQ(RunProgram("waxgen", {"demo", "."}, dir.path()).exitStatus, 0);
  // These bytes are what a terminal sends for F1; with this key torven writes 1.PAC.
  ASSERT_EQ(RunProgram("torven", {"DEMO.WAX"}, dir.path(), "\033OP").exitStatus, 0);
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "1.PAC"));
}

TEST(CommandLine, ToolsSayWhatIsWrongWithTheirCommandLine) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string problem;  // the first line of standard error, after "<program>: "
  };
  ScratchDir dir;
  MakeDemo(dir);
  const std::vector<std::string> before = dir.Names();
  for (const Case& c : std::vector<Case>{
           {"pacview", {}, "no PAC file given"},
           {"pacview", {"--png"}, "option '--png' needs an argument"},
           {"pacview", {"--png=", "1.PAC"}, "option '--png' needs an argument, not an empty one"},
           {"pacview",
            {"--frames", "", "1.PAC"},
            "option '--frames' needs an argument, not an empty one"},
           {"pacview", {"1.PAC", ""}, "an argument is empty"},
           {"pacview", {"--scale", "2", "1.PAC"}, "--scale needs --png"},
           {"pacview", {"--png", "S.png", "1.PAC", "1.PAC"}, "--png takes one PAC file"},
           {"pacview",
            {"--png=S.png", "--scale=0", "1.PAC"},
            "--scale takes a whole number from 1 to 16"},
           {"pacview",
            {"--png", "S.png", "--scale", "2x", "1.PAC"},
            "--scale takes a whole number from 1 to 16"},
           {"pacview",
            {"--png", "S.png", "--frames", "F", "1.PAC"},
            "--png and --frames cannot be given together"},
           {"pacview", {"--png", "A.png", "--png=B.png", "1.PAC"}, "option '--png' given twice"},
           {"pacview", {"--colour", "1.PAC"}, "unknown option '--colour'"},
           {"pacview", {"-x", "1.PAC"}, "unknown option '-x'"},
           {"pacview", {"--opaque=yes", "1.PAC"}, "option '--opaque' takes no argument"},
           {"pacview", {"--help", "1.PAC"}, "--help takes no other argument"},
           {"pacview", {"1.PAC", "-h"}, "--help takes no other argument"},
           {"waxview", {}, "no WAX file given"},
           {"waxview", {"DEMO.WAX", "DEMO.WAX"}, "one WAX file at a time"},
           {"waxview", {"--frames"}, "option '--frames' needs an argument"},
           {"waxview",
            {"--palette=", "--png", "S.png", "DEMO.WAX"},
            "option '--palette' needs an argument, not an empty one"},
           {"waxview", {"--palette=RAREDEV.PAL", "DEMO.WAX"}, "--palette needs --png or --frames"},
           {"waxview", {"--opaque", "DEMO.WAX"}, "--opaque needs --png or --frames"},
           {"waxview", {"--frames=F", "--scale=2", "DEMO.WAX"}, "--scale needs --png"},
           {"waxview", {"--version", "DEMO.WAX"}, "--version takes no other argument"},
           {"waxgen", {}, "no command given"},
           {"waxgen", {"bogus"}, "unknown command bogus"},
           {"waxgen", {"demo"}, "wrong number of arguments for demo"},
           {"waxgen", {"demo", ""}, "an argument is empty"},
           {"waxgen", {"help", "demo"}, "wrong number of arguments for help"},
           {"waxgen", {"--force", "demo", "."}, "unknown option '--force'"},
           {"waxgen", {"generate", "x", "9", "1", "G.WAX"}, "FRAMES must be a whole number"},
           {"waxgen",
            {"generate", "4", "200", "1", "G.WAX"},
            "the largest size must be 1 to 128, not 200"},
       }) {
    const auto result = RunProgram(c.program, c.arguments, dir.path());
    std::string what = c.program;
    for (const std::string& argument : c.arguments) what += " " + argument;
    EXPECT_EQ(result.exitStatus, 2) << what;
    EXPECT_EQ(result.standardOutput, "") << what;
    const std::string expected = c.program + ": " + c.problem + "\nusage: " + c.program + " ";
    EXPECT_EQ(result.standardError.substr(0, expected.size()), expected) << what;
    EXPECT_NE(result.standardError.find(c.program + " --help tells more.\n"), std::string::npos)
        << what;
    EXPECT_EQ(dir.Names(), before) << what;
  }
}

TEST(CommandLine, ToolsTakeAnOptionsValueAfterAnEqualsSign) {
  ScratchDir dir;
  MakeDemo(dir);
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string made;
  };
  // The second row also has "--", which ends the options and leaves 1.PAC as the operand. Names of
  // frames join the stem of the input with a number counted from one, two digits wide for a PAC
  // file and five for a WAX file.
  for (const Case& c : {Case{"pacview", {"--png=S.png", "--scale=3", "1.PAC"}, "S.png"},
                        {"pacview", {"--frames=P", "--", "1.PAC"}, "P/1-01.png"},
                        {"waxview", {"--png=W.png", "--palette=RAREDEV.PAL", "DEMO.WAX"}, "W.png"},
                        {"waxview", {"--frames=F", "--opaque", "DEMO.WAX"}, "F/DEMO-00001.png"}}) {
    const auto result = RunProgram(c.program, c.arguments, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << c.program << " " << c.made << "\n" << result.standardError;
    // The four runs share a directory but make different names, so none can pass on the output of
    // another.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / c.made)) << c.made;
  }
}

TEST(CommandLine, OnlyTheExactWordsAreRequests) {
  struct Case {
    std::vector<std::string> arguments;
    std::string name;
  };
  ScratchDir dir;
  for (const Case& c : {Case{{"--HELP"}, "--HELP"},
                        {{"--help", "x"}, "--HELP X"},
                        {{" --version"}, "--VERSION"},
                        {{"-H"}, "-H"}}) {
    auto result = RunProgram("torven", c.arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + c.name + " does not exist\n") << c.name;
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    // The screen stays; standard error adds that torven has no options.
    EXPECT_EQ(result.standardError, "torven: " + c.name + " does not exist\ntorven: " +
                                        std::string(NoOptionsHint()) + "\n")
        << c.name;
  }
}

TEST(CommandLine, FileOfThatNameIsStillTheWaxFile) {
  struct Case {
    std::string entry;  // in the working directory
    bool directory;
    std::string argument;
    bool opened;  // run as the WAX file rather than answered
  };
  waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::SimpleWax({{picture}}));
  // An entry wins over the request when its whole name matches, whatever the case of its letters:
  // --Help is found for --help. A directory does not count, nor does a longer name such as
  // --help.wax.
  for (const Case& c : {Case{"--help", false, "--help", true},
                        {"--Help", false, "--help", true},
                        {"-H", false, "-h", true},
                        {"--VERSION", false, "--version", true},
                        {"--version", true, "--version", false},
                        {"--help.wax", false, "--help", false}}) {
    // A new directory for each row, since a --help left by an earlier row would match in a later
    // one.
    ScratchDir dir;
    // Without the palette an opened WAX file would end in an error and not reach the summary.
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    if (c.directory) {
      std::filesystem::create_directory(dir.path() / c.entry);
    } else {
      dir.Write(c.entry, wax);
    }
    auto result = RunProgram("torven", {c.argument}, dir.path(), "\x1b");
    // Both outcomes succeed, so only the output tells whether the file was run or the request
    // answered.
    EXPECT_EQ(result.exitStatus, 0) << c.entry;
    if (c.opened) {
      // The Escape given as input leaves the browser with nothing saved, hence the zero counts.
      EXPECT_EQ(
          result.standardOutput,
          kTitleLine + " 0 frames were rejected.\n 0 PAC files created 0 total frames saved\n")
          << c.entry;
    } else {
      EXPECT_EQ(result.standardOutput.rfind(c.argument == "--help" ? "usage:" : "torven ", 0), 0u)
          << c.entry << "\n"
          << result.standardOutput;
    }
  }
}

TEST(CommandLine, EmptyTailKeepsItsScreenAndHintsOnStandardError) {
  ScratchDir dir;
  // No argument, an empty one and one of blanks all lead to an empty name. The message keeps its
  // form with nothing before it, so the line starts with a blank.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {""}, {"   "}}) {
    auto result = RunProgram("torven", arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + " does not exist\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, std::string(UsageHint()));
  }
  // The first line feed is also the last character, so the hint is a single line.
  EXPECT_EQ(UsageHint().find('\n'), UsageHint().size() - 1);
  // A missing file that has a name gets its reason, no hint.
  EXPECT_EQ(RunProgram("torven", {"none.wax"}, dir.path(), "\x1b").standardError,
            "torven: NONE.WAX does not exist\n");
}

}  // namespace
}  // namespace torven::driver
