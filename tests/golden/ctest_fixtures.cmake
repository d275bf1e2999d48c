# Read by ctest at the start of every run (not at build time): asks the golden
# runner for its tests now and adds one ctest test per fixture folder, so a
# folder added after the last build is run, and fails if it is wrong.
# GOLDEN_TEST is the runner's path, set by the file that includes this one.
execute_process(COMMAND "${GOLDEN_TEST}" --gtest_list_tests
                OUTPUT_VARIABLE golden_listing ERROR_VARIABLE golden_errors RESULT_VARIABLE golden_result)
if(NOT golden_result EQUAL 0)
  # A runner that cannot list its tests (not built yet, or broken) is one
  # failing test rather than none.
  add_test(golden_runner_lists_fixtures "${GOLDEN_TEST}" --gtest_list_tests)
  return()
endif()

string(REPLACE ";" "\\;" golden_listing "${golden_listing}")
string(REPLACE "\n" ";" golden_lines "${golden_listing}")
set(golden_suite "")
foreach(line IN LISTS golden_lines)
  if(line MATCHES "^([^ #][^ ]*)")
    set(golden_suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)")
    set(golden_name "${golden_suite}${CMAKE_MATCH_1}")
    add_test("${golden_name}" "${GOLDEN_TEST}" "--gtest_filter=${golden_name}")
    set_tests_properties("${golden_name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
