// korvax-port's install rules put the program and its man page beside
// korvax's: the installed program runs, and man finds the installed page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(PortInstall, ProgramAndManPageGoBesideKorvax) {
  REQUIRE_PROGRAM("cmake", "cmake");
  REQUIRE_PROGRAM("man", "man-db");
  const std::string prefix = make_temp_dir("korvax-port-install");
  // The build folder of korvax-port holds its install rules alone.
  const std::string build = fs::path(KORVAX_PORT_BINARY).parent_path().string();
  const RunResult install = run_program(prefix, "cmake", {"--install", build, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.output << install.errors;

  const RunResult version = run_program(prefix, prefix + "/bin/korvax-port", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "korvax-port 1.32\n");
  EXPECT_EQ(read_file(prefix + "/share/man/man1/korvax-port.1"),
            read_file(std::string(KORVAX_SOURCE_DIR) + "/docs/korvax-port.1"));
  const RunResult found = run_program(prefix, "man", {"-M", prefix + "/share/man", "-w", "korvax-port"});
  EXPECT_EQ(found.status, 0) << found.errors;
  EXPECT_EQ(found.output, prefix + "/share/man/man1/korvax-port.1\n");
  fs::remove_all(prefix);
}

}  // namespace
