// Files held in memory, for clients that run the assembler without touching
// the disk: the fuzz target, a language server (unsaved editor buffers), a
// browser build. Files are preset by name; the run's outputs are captured in
// memory by name and can be read back after the run.
//
//   MemoryFileSystem files;
//   files.add_file("prog.asm", "\tnop\n");
//   files.install();                       // the program now uses these files
//   run_assembler(argc, argv);             // driver/run.h
//   reset_program_state();                 // closes every file of the run
//   files.output("prog.lst");              // the listing, or none
//   files.reset();                         // empty again for the next run
//
// Overlay: read_disk_under(folder) serves every name that is not held in
// memory from the disk, relative names under `folder`, streamed as the
// operating system's files are. A language server presets the open editor
// buffers and reads the rest of the project from disk; outputs still go to
// memory only, and the disk is never written.
//
// Names are compared after lexical normalization ("./a.inc", "x/../a.inc"
// and "a.inc" are one file); letter case counts. An output replaces a file
// of the same name, and a created output reads like any other file. One
// instance is installed at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/file_system.h"

class MemoryFileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem();  // uninstalls itself when installed
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Makes this the program's file system, or gives the operating system's
  // back. Only between runs.
  void install();
  void uninstall();

  // Presets the file `name` with a copy of `size` bytes at `data`, replacing
  // any file or output of that name.
  void add_file(const std::string& name, const char* data, std::size_t size);
  void add_file(const std::string& name, const std::string& contents);
  // Presets the file `name` with bytes that the caller shares, not copied.
  void add_file(const std::string& name, std::shared_ptr<const std::string> contents);
  void remove_file(const std::string& name);

  // Serves names not held in memory from the disk, relative ones under
  // `folder`; an empty folder turns the disk off again (the default).
  void read_disk_under(const std::string& folder);

  // What the run wrote to the output `name` (complete once the run has closed
  // it, which every run does by its end); none when no output has that name.
  [[nodiscard]] const std::string* output(const std::string& name);
  // The names of every captured output, sorted.
  [[nodiscard]] std::vector<std::string> output_names() const;
  // Drops the captured outputs and keeps the preset files.
  void clear_outputs();

  // Drops every file, output and open handle and turns the disk off: the
  // state of a new instance. Call it only after the run's files are closed
  // (reset_program_state closes them).
  void reset();

 private:
  struct Entry;
  struct Reader;
  Entry* find(const std::string& name);
  Entry& make_entry(const std::string& name);
  std::string disk_path(const char* name) const;

  static int open_read(const char* name);
  static long read(int handle, char* buffer, std::size_t size);
  static void rewind(int handle);
  static bool close(int handle);
  static std::FILE* create(const char* name);
  static bool identify(const char* name, FileIdentity* identity);

  std::map<std::string, std::unique_ptr<Entry>> entries_;  // by normalized name
  std::vector<Reader> readers_;                            // by handle
  std::string disk_folder_;
  std::uint64_t next_number_ = 1;
  std::vector<std::string> spare_texts_;  // emptied texts of earlier outputs
};
