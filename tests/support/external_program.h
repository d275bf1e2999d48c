// Tests that drive another program (srec_cat, s51, as31, node, nvim ...) check
// for it first. Missing, the test is skipped and says so; under CI (CI=true)
// it fails instead, so that a green CI run means every test really ran.
#pragma once
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

// True when `program` names an executable file, itself or found on PATH.
inline bool on_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// CI=true (or 1, yes) in the environment: missing programs are failures.
inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && (::strcasecmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0 || ::strcasecmp(ci, "yes") == 0);
}

// The reason to give when `program` is missing, or "" when it is there.
inline std::string missing_program(const std::string& program, const std::string& package) {
  if (on_path(program)) return {};
  return program + " is not installed (Debian package " + package + ")" +
         (running_under_ci() ? "; CI=true, so this test fails instead of skipping" : "; test skipped");
}

// Ends the current test function (a TEST body, SetUp, or a void helper) when
// `program` is missing: skipped, or failed under CI. Callers of a helper that
// uses it check IsSkipped() / HasFatalFailure() before going on.
#define REQUIRE_PROGRAM(program, package)                                  \
  do {                                                                     \
    const std::string korvax_missing_ = missing_program(program, package); \
    if (!korvax_missing_.empty()) {                                        \
      if (running_under_ci()) GTEST_FAIL() << korvax_missing_;             \
      GTEST_SKIP() << korvax_missing_;                                     \
    }                                                                      \
  } while (0)
