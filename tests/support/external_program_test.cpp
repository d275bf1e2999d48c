// REQUIRE_PROGRAM, seen from outside: this binary runs its own probe test in a
// child under each environment and reads gtest's verdict.
#include "support/external_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// The probe exists only in the child that the test below starts with
// KORVAX_PROBE_PROGRAM set, so it is not a test of its own in ctest.
class Probe : public ::testing::Test {
 public:
  void TestBody() override {
    REQUIRE_PROGRAM(std::getenv("KORVAX_PROBE_PROGRAM"), "probe-package");
    std::puts("probe body ran");
  }
};
const bool probe_registered =
    std::getenv("KORVAX_PROBE_PROGRAM") &&
    (::testing::RegisterTest("ExternalProgramProbe", "RequiresTheProgram", nullptr, nullptr, __FILE__, __LINE__,
                             []() -> ::testing::Test* { return new Probe; }),
     true);

struct Case {
  const char* ci;       // value of CI, or nullptr for none
  const char* program;  // what the probe requires
  const char* verdict;  // gtest's word for the probe
  int status;
  const char* message;  // part of what the probe printed
};

TEST(ExternalProgram, MissingProgramSkipsVisiblyAndFailsUnderCi) {
  // clang-format off
  const Case cases[] = {
      {nullptr, "korvax-no-such-program", "[  SKIPPED ]", 0, "korvax-no-such-program is not installed (Debian package probe-package); test skipped"},
      {"false", "korvax-no-such-program", "[  SKIPPED ]", 0, "test skipped"},
      {"true", "korvax-no-such-program", "[  FAILED  ]", 1, "CI=true, so this test fails instead of skipping"},
      {"1", "korvax-no-such-program", "[  FAILED  ]", 1, "fails instead of skipping"},
      {"true", "sh", "[       OK ]", 0, "probe body ran"},
      {nullptr, "/bin/sh", "[       OK ]", 0, "probe body ran"},
      {"true", "/no/such/dir/sh", "[  FAILED  ]", 1, "/no/such/dir/sh is not installed"},
  };
  // clang-format on
  const char* saved_ci = std::getenv("CI");
  const std::string saved = saved_ci ? saved_ci : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(unset)") + " program " + c.program);
    if (c.ci)
      ::setenv("CI", c.ci, 1);
    else
      ::unsetenv("CI");
    ::setenv("KORVAX_PROBE_PROGRAM", c.program, 1);
    RunResult run = run_program(".", "/proc/self/exe", {"--gtest_filter=ExternalProgramProbe.*"});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(std::string(c.verdict) + " ExternalProgramProbe."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  ::unsetenv("KORVAX_PROBE_PROGRAM");
  if (saved_ci)
    ::setenv("CI", saved.c_str(), 1);
  else
    ::unsetenv("CI");
}

}  // namespace
