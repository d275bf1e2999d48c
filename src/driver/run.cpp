#include "driver/run.h"

#include <cstring>
#include <new>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/options.h"
#include "lexicon/sfr_tables.h"
#include "output/error_reports.h"
#include "output/listing.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "passes/pass_driver.h"
#include "source/source_stack.h"
#include "symbols/symbol_table.h"

namespace {

constexpr int SOURCE_STACK_CAPACITY = 16;

// The one source stack of the run lives here; constructing it in place needs
// no heap and cannot throw.
alignas(SourceStack) unsigned char source_stack_storage[sizeof(SourceStack)];
constexpr int MAX_EXIT_STATUS = 255;

// The output files in the order the run opens them, each with its option.
struct OutputFile {
  std::FILE** stream;
  const char* name;
  bool wanted;
};

bool open_output_files() {
  // clang-format off
  const OutputFile outputs[] = {
      {&listing_file, listing_name, list_level != 0},
      {&object_file, object_name, object_enabled != 0},
      {&error_file, error_name, error_file_enabled != 0},
      {&map_file, map_name, map_enabled != 0},
  };
  // clang-format on
  for (const OutputFile& output : outputs) {
    if (!output.wanted) continue;
    *output.stream = create_output_file(output.name);
    if (!*output.stream) {
      console_print("Unable to Open File: %s\n", output.name);
      return false;
    }
  }
  return true;
}

void close_output_files() {
  for (std::FILE** stream : {&listing_file, &object_file, &error_file, &map_file}) {
    if (*stream) std::fclose(*stream);
    *stream = nullptr;
  }
  forget_output_files();
}

// "symbols\n" or "labels\n" and the sorted list, to the console under a
// display option and into the listing file when one is open.
void print_symbol_list(const char* heading, const SymbolTable& table, bool holds_texts) {
  bool to_console = display_level != 0;
  std::FILE* listing = list_level != 0 ? listing_file : nullptr;
  if (to_console) console_write(heading);
  if (listing) std::fputs(heading, listing);
  table.print_list(holds_texts, to_console, listing);
}

// The first output file the options will create or empty that is the source
// file itself, or none: checked before any file is touched.
const char* output_replacing_source() {
  const char* names[5];
  std::size_t count = 0;
  if (quiet_level == QUIET_REPORT) names[count++] = report_name;
  if (list_level != 0) names[count++] = listing_name;
  if (object_enabled != 0) names[count++] = object_name;
  if (error_file_enabled != 0) names[count++] = error_name;
  if (map_enabled != 0) names[count++] = map_name;
  return find_source_clash(source_name, names, count);
}

void print_timing(const char* format, double seconds) {
  if (display_level == 0) console_print(format, seconds);
}

}  // namespace

void reset_program_state() {
  close_output_files();
  if (source_stack) source_stack->~SourceStack();
  source_stack = nullptr;
  (void)free_records();
  labels.clear();
  equates.clear();
  reset_options();
  for (char* name : {source_name, listing_name, object_name, error_name, report_name, map_name}) name[0] = '\0';
  error_count = 0;
  line_number = 0;
  location_counter = 0;
  operand1[0] = operand2[0] = operand3[0] = '\0';
  operand_count = 0;
  reset_map_file_name();
  console_reset();
}

int run_assembler(int argc, char** argv) {
  reset_options();
  forget_output_files();
  if (argc < 2) {
    print_usage();
    return 1;
  }
  for (int i = 2; i < argc; ++i) apply_option(argv[i]);
  if (!target_sfr_table) target_sfr_table = &sfr_table_8032();
  if (!derive_file_names(argv[1])) {
    console_print("File name too long: %s\n", argv[1]);
    return 1;
  }
  // Before the console is redirected, so the line reaches the screen under
  // -q and -qx too.
  if (const char* clash = output_replacing_source()) {
    console_print("Output file %s is the source file\n", clash);
    return 1;
  }

  if (quiet_level == QUIET_REPORT) {
    if (!console_redirect_to(report_name)) {
      console_print("Unable to Open File: %s\n", report_name);
      return 1;
    }
    remember_output_file(report_name);
  }
  if (quiet_level == QUIET_SILENT) console_discard();

  console_print("\n%s 8051 cross-assembler, version %s\n", PROGRAM_NAME, PROGRAM_VERSION);
  if (source_stack) source_stack->~SourceStack();
  source_stack = new (source_stack_storage) SourceStack(SOURCE_STACK_CAPACITY);
  console_print("Assembling file %s\n", source_name);
  if (!source_stack->open(source_name)) {
    console_print("Unable to Open File: %s\n", source_name);
    return 1;
  }
  if (!open_output_files()) return 1;

  double start = clock_seconds();
  (void)run_passes();
  double passes_done = clock_seconds();
  print_timing("  assembly time : %7.3f seconds\n", passes_done - start);
  if (error_file) std::fprintf(error_file, "%u error(s) encountered\n\n", error_count);

  if (hold_level != 0 && error_count != 0) {
    console_write("assembly terminated due to errors\n");
  } else {
    (void)listing_pass();
  }
  print_timing("disk write time : %7.3f seconds\n", clock_seconds() - passes_done);
  (void)free_records();

  if (symbols_enabled == 1) {
    print_symbol_list("symbols\n", equates, true);
    print_symbol_list("labels\n", labels, false);
  }
  if (error_count != 0) {
    console_print("\n%u errors found...%s terminates...\n", error_count, PROGRAM_NAME);
  } else {
    console_print("\nno errors found...%s terminates...\n", PROGRAM_NAME);
  }
  close_output_files();
  return error_count > static_cast<std::uint32_t>(MAX_EXIT_STATUS) ? MAX_EXIT_STATUS : static_cast<int>(error_count);
}
