// The Debian package as a technician gets it: cpack makes the .deb from this
// build tree, dpkg -x unpacks it into a scratch root, and the installed tool
// drives the simulator from there. The manual page and the completion name
// every command the tool has.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <set>
#include <sstream>
#include <string>

#include "support/sim_process.h"

namespace varnolo::test {
namespace {

// Splits text on any whitespace into a set, so repeated words collapse and their order is lost;
// the completion test compares the reply this way against the help's command names.
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// The command names in the "Subcommands:" part of varnolo --help.
std::set<std::string> HelpCommands(const std::string& help) {
  // Collects the list under the "Subcommands:" header: each following line that begins with two
  // spaces adds its first word, and the first line that does not (a blank line, say) closes the
  // list. For "Subcommands:\n  sell   Sell a line\n  status\n\nOptions:" the result is {sell,
  // status}.
  std::set<std::string> names;
  std::istringstream in(help);
  bool inList = false;
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 is a prefix test: it matches only at the start of the line.
    if (line.rfind("Subcommands:", 0) == 0) {
      inList = true;
    } else if (std::string name;
               inList && line.rfind("  ", 0) == 0 && std::istringstream(line) >> name) {
      names.insert(name);
    } else if (inList) {
      // A line that is not indented, or is indented but has no word, ends the list; a later
      // "Subcommands:" header would open it again.
      inList = false;
    }
  }
  return names;
}

// The package is made and unpacked once for the suite.
class DebianPackage : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of the array itself. A failed ASSERT here only returns from this
  // function, so deb may stay empty, and SetUp then skips every test instead of running them
  // against a missing package.
  static void SetUpTestSuite() {
    char dir[] = "/tmp/varnolo-deb-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    scratch = dir;
    std::string out;
    ASSERT_EQ(RunCommand("cpack -G DEB --config " VARNOLO_BINARY_DIR "/CPackConfig.cmake -B " +
                             scratch + "/out",
                         &out),
              0)
        << out;
    // The glob is expanded by the shell; only the first line of the listing is taken as the
    // package path.
    ASSERT_EQ(RunCommand("ls " + scratch + "/out/*.deb", &out), 0) << out;
    deb = out.substr(0, out.find('\n'));
    root = scratch + "/root";
    // dpkg -x only extracts the files into root; nothing is installed on the machine.
    ASSERT_EQ(RunCommand("dpkg -x " + deb + " " + root, &out), 0) << out;
  }
  // Removes the whole scratch folder, both the cpack output and the unpacked root.
  static void TearDownTestSuite() {
    std::string out;
    if (!scratch.empty()) RunCommand("rm -rf " + scratch, &out);
  }
  void SetUp() override {
    if (deb.empty()) GTEST_SKIP() << "no package was made";
  }
  // Runs a program of the unpacked package, the simulator as COM1.
  int Installed(const std::string& command, std::string* out) {
    // LD_LIBRARY_PATH is removed so the installed program has to find libvarnolo by itself.
    // VARNOLO_COM1 points it at this test's simulator link.
    return RunCommand(
        "env -u LD_LIBRARY_PATH VARNOLO_COM1=" + sim.link() + " " + root + "/usr/bin/" + command,
        out);
  }
  // Shared by every test of the suite and set once in SetUpTestSuite; deb left empty means no
  // package.
  static inline std::string scratch;
  static inline std::string deb;
  static inline std::string root;
  // A member, so each test gets its own simulator; its printed paper goes to the file "paper",
  // read back through sim.File.
  SimProcess sim{{"--paper", "paper"}};
};

TEST_F(DebianPackage, HoldsTheLibraryHeadersToolsAndManualPages) {
  std::string out;
  // dpkg-deb -f prints only the named control fields, one "Field: value" line each.
  ASSERT_EQ(RunCommand("dpkg-deb -f " + deb + " Package Version Architecture Depends", &out), 0)
      << out;
  EXPECT_NE(out.find("Package: varnolo\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Version: " VARNOLO_VERSION "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("libc6"), std::string::npos) << out;  // found by dpkg-shlibdeps

  // The listing shows paths starting with "./" and shows symlinks as "name -> target". That is why
  // the entries below include their link targets.
  ASSERT_EQ(RunCommand("dpkg-deb -c " + deb, &out), 0) << out;
  const std::string lib = "./usr/" VARNOLO_INSTALL_LIBDIR "/";
  for (const std::string& entry : {lib + "libvarnolo.so." VARNOLO_VERSION,
                                   lib + "libvarnolo.so.1 -> libvarnolo.so." VARNOLO_VERSION,
                                   lib + "libvarnolo.so -> libvarnolo.so.1",
                                   lib + "pkgconfig/varnolo.pc",
                                   lib + "cmake/Varnolo/VarnoloConfig.cmake",
                                   lib + "cmake/Varnolo/VarnoloTargets.cmake",
                                   std::string("./usr/include/varnolo.h"),
                                   std::string("./usr/include/varnolo_text.h"),
                                   std::string("./usr/include/varnolo_labels.h"),
                                   std::string("./usr/bin/varnolo"),
                                   std::string("./usr/bin/varnolo-sim"),
                                   std::string("./usr/share/man/man1/varnolo.1.gz"),
                                   std::string("./usr/share/man/man1/varnolo-sim.1.gz"),
                                   std::string("./usr/bin/varnolo-service"),
                                   std::string("./usr/share/man/man1/varnolo-service.1.gz"),
                                   std::string("./usr/lib/systemd/system/varnolo-service.service"),
                                   std::string("./usr/lib/systemd/system/varnolo-service@.service"),
                                   std::string("./usr/share/bash-completion/completions/varnolo"),
                                   std::string("./usr/share/doc/varnolo/reference.md"),
                                   std::string("./usr/share/doc/varnolo/reference.html")}) {
    // This is a substring search, so an entry only has to appear somewhere in the listing.
    EXPECT_NE(out.find(entry), std::string::npos) << entry << "\n" << out;
  }
  // The library carries its SONAME; the pkg-config file names /usr.
  ASSERT_EQ(RunCommand("objdump -p " + root +
                           "/usr/" VARNOLO_INSTALL_LIBDIR "/libvarnolo.so." VARNOLO_VERSION,
                       &out),
            0);
  // The spacing copies objdump's own column layout in the dynamic section, so it must match
  // exactly.
  EXPECT_NE(out.find("SONAME               libvarnolo.so.1"), std::string::npos) << out;
  ASSERT_EQ(
      RunCommand("cat " + root + "/usr/" VARNOLO_INSTALL_LIBDIR "/pkgconfig/varnolo.pc", &out), 0);
  EXPECT_NE(out.find("prefix=/usr\n"), std::string::npos) << out;
}

TEST_F(DebianPackage, InstalledToolSellsAtTheSimulatorFromTheScratchRoot) {
  std::string out;
  ASSERT_EQ(Installed("varnolo-sim --version", &out), 0) << out;
  EXPECT_EQ(out, "varnolo-sim " VARNOLO_VERSION "\n");
  ASSERT_EQ(Installed("varnolo-service --version", &out), 0) << out;
  EXPECT_EQ(out, "varnolo-service " VARNOLO_VERSION "\n");
  // ldd shows "<dir of binary>/../<libdir>" when the library is found relative to the binary's own
  // folder. This proves the unpacked copy is the one that gets loaded.
  ASSERT_EQ(RunCommand("ldd " + root + "/usr/bin/varnolo", &out), 0) << out;
  EXPECT_NE(out.find(root + "/usr/bin/../" VARNOLO_INSTALL_LIBDIR "/libvarnolo.so.1"),
            std::string::npos)
      << out;
  ASSERT_EQ(Installed("varnolo status", &out), 0) << out;
  // On a fresh simulator the shift is closed; the run of spaces is the tool's column layout.
  EXPECT_NE(out.find("shift           closed"), std::string::npos) << out;
  // The single quotes keep the argument as one shell word. 2 × 12.40 is why the paper is checked
  // for =24.80.
  ASSERT_EQ(Installed("varnolo sell '2*12.40,name=Tea'", &out), 0) << out;
  ASSERT_EQ(RunCommand("cat " + sim.File("paper"), &out), 0);
  EXPECT_NE(out.find("Tea"), std::string::npos) << out;
  EXPECT_NE(out.find("=24.80"), std::string::npos) << out;
}

TEST_F(DebianPackage, ManualPageAndCompletionNameEveryCommand) {
  std::string help;
  ASSERT_EQ(Installed("varnolo --help", &help), 0) << help;
  const std::set<std::string> commands = HelpCommands(help);
  // Guards against a help text whose list was not found, which would make the loop below check
  // nothing.
  ASSERT_GT(commands.size(), 20u) << help;

  std::string page;
  ASSERT_EQ(RunCommand("gzip -dc " + root + "/usr/share/man/man1/varnolo.1.gz", &page), 0);
  std::string completed;
  // Sources the completion script and calls _varnolo as bash would after "varnolo " with an empty
  // current word (COMP_CWORD=1). It then prints COMPREPLY joined by spaces.
  ASSERT_EQ(
      RunCommand("bash -c 'source " + root +
                     "/usr/share/bash-completion/completions/varnolo && COMP_WORDS=(varnolo \"\") "
                     "COMP_CWORD=1 && _varnolo && echo \"${COMPREPLY[*]}\"'",
                 &completed),
      0)
      << completed;
  const std::set<std::string> completions = Words(completed);
  for (const std::string& c : commands) {
    std::string inPage;  // the page writes a hyphen as \-
    // For example, "open-shift" is looked for as "open\-shift".
    for (const char ch : c) {
      if (ch == '-') inPage += '\\';
      inPage += ch;
    }
    EXPECT_NE(page.find(inPage), std::string::npos) << "varnolo(1) does not name " << c;
    EXPECT_TRUE(completions.count(c)) << "the completion does not offer " << c;
  }
  // Beyond the loop above, this also fails when the completion offers a name that the help does
  // not list.
  EXPECT_EQ(completions, commands);
  // Runs the completion again with "--" as the current word, so it offers options instead of
  // commands.
  ASSERT_EQ(
      RunCommand("bash -c 'source " + root +
                     "/usr/share/bash-completion/completions/varnolo && COMP_WORDS=(varnolo --) "
                     "COMP_CWORD=1 && _varnolo && echo \"${COMPREPLY[*]}\"'",
                 &completed),
      0);
  for (const char* option : {"--port", "--register", "--json", "--help"}) {
    EXPECT_TRUE(Words(completed).count(option)) << option << ": " << completed;
  }
}

}  // namespace
}  // namespace varnolo::test
