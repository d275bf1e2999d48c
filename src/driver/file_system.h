// The one door to files: the source stack opens and reads the source and the
// included files through it, and the run creates its output files (listing,
// object, error, map, report) through it. The operating system's files are
// the default; the check that no output of a run is its source lives here.
//
// A client that wants other files installs its own table of operations before
// it runs the assembler, and the whole program then uses it:
//
//   MemoryFileSystem files;                  // driver/memory_file_system.h
//   files.add_file("prog.asm", text);        // files the run may read
//   files.install();                         // calls install_file_system
//   int status = run_assembler(argc, argv);  // driver/run.h
//   reset_program_state();                   // closes every file of the run
//   const std::string* listing = files.output("prog.lst");
//   files.uninstall();                       // back to the operating system
//
// A table of one's own (a browser's files, say) fills a FileSystem with its
// six operations and passes it to install_file_system. The operations are
// plain function pointers: reading goes through `read` once per 16 KiB buffer
// of the source stack, so another table costs nothing on the reading path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// What makes two names the same file: the device and the inode for the
// operating system's files, or whatever a table of its own uses instead.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t number;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.number == b.number;
}

struct FileSystem {
  // Opens `name` to be read from its start: a handle (0 or more), or -1 when
  // there is no file to read (missing, a folder, not permitted).
  int (*open_read)(const char* name);
  // Reads at most `size` bytes from the handle's position into `buffer`: the
  // count, 0 at the end, a negative value on a read error.
  long (*read)(int handle, char* buffer, std::size_t size);
  // Puts the handle back at the file's start.
  void (*rewind)(int handle);
  // Releases the handle; false when closing failed.
  bool (*close)(int handle);
  // Creates `name` for writing text, or empties it when it exists; none when
  // that fails. The caller closes the stream with std::fclose.
  std::FILE* (*create)(const char* name);
  // The identity of the existing file `name`; false when there is none.
  bool (*identify)(const char* name, FileIdentity* identity);
};

// The operating system's files, the table in use when nothing else is.
extern const FileSystem os_file_system;

// Makes `table` the program's file system; none puts the operating system's
// back. Install between runs, never while files of a run are open.
void install_file_system(const FileSystem* table);
const FileSystem& file_system();

// Opens a source or included file for the source stack. Refuses (-1) a file
// that is one of this run's own output files, so a file is never read while
// the run writes it.
[[nodiscard]] int open_source_file(const char* name);

// Creates an output file of the run and remembers it as one of the run's own
// outputs. None when it cannot be created.
[[nodiscard]] std::FILE* create_output_file(const char* name);
// Remembers the existing file `name` as one of the run's own outputs (the
// report file, which the console creates).
void remember_output_file(const char* name);

// Forgets the run's outputs; the run calls it at its start and when it closes
// its output files, so that no other file ever takes their place.
void forget_output_files();

// The first of `count` output names that is the source file itself (the same
// file, however it is spelled), or none. Names of files that do not exist
// clash with nothing.
[[nodiscard]] const char* find_source_clash(const char* source, const char* const* outputs, std::size_t count);
