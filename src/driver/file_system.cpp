/*
 * Sends file access through one replaceable table of operations and keeps the identities of the
 * run's own outputs. Creating or remembering an output adds its identity, open_source_file checks
 * a name against the list before opening, and forget_output_files empties it. The identities come
 * from the table installed at that moment, so the table must not change while the list is in use.
 */
#include "driver/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int os_open_read(const char* name) {
  int descriptor = ::open(name, O_RDONLY);
  if (descriptor < 0) return -1;
  // A folder opens for reading on this system, but it is no source.
  struct stat status;
  // Asks the open descriptor, not the name, so the answer is about the very file that will be
  // read.
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

long os_read(int handle, char* buffer, std::size_t size) { return static_cast<long>(::read(handle, buffer, size)); }

void os_rewind(int handle) { (void)::lseek(handle, 0, SEEK_SET); }

bool os_close(int handle) { return ::close(handle) == 0; }

std::FILE* os_create(const char* name) { return std::fopen(name, "w"); }

bool os_identify(const char* name, FileIdentity* identity) {
  struct stat status;
  if (::stat(name, &status) != 0) return false;
  identity->device = static_cast<std::uint64_t>(status.st_dev);
  identity->number = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

// Needs only the address of the table defined further down, so its initialization order does not
// matter.
const FileSystem* installed = &os_file_system;

// The run's own outputs: the listing, object, error, map and report files.
constexpr std::size_t MAX_OUTPUTS = 5;
FileIdentity outputs[MAX_OUTPUTS];
std::size_t output_count = 0;

bool is_run_output(const char* name) {
  if (output_count == 0) return false;
  FileIdentity identity;
  if (!installed->identify(name, &identity)) return false;
  for (std::size_t i = 0; i < output_count; ++i)
    if (outputs[i] == identity) return true;
  return false;
}

}  // namespace

const FileSystem os_file_system = {os_open_read, os_read, os_rewind, os_close, os_create, os_identify};

void install_file_system(const FileSystem* table) { installed = table ? table : &os_file_system; }

const FileSystem& file_system() { return *installed; }

int open_source_file(const char* name) { return is_run_output(name) ? -1 : installed->open_read(name); }

std::FILE* create_output_file(const char* name) {
  std::FILE* file = installed->create(name);
  // Identity is looked up after creation, because a file that does not exist yet has none.
  if (file) remember_output_file(name);
  return file;
}

void remember_output_file(const char* name) {
  FileIdentity identity;
  // The size test comes first and keeps the index inside the array.
  if (output_count < MAX_OUTPUTS && installed->identify(name, &identity)) outputs[output_count++] = identity;
}

void forget_output_files() { output_count = 0; }

const char* find_source_clash(const char* source, const char* const* names, std::size_t count) {
  FileIdentity source_identity;
  // A source that does not exist clashes with nothing; opening it later reports the failure.
  if (!installed->identify(source, &source_identity)) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    FileIdentity identity;
    if (installed->identify(names[i], &identity) && identity == source_identity) return names[i];
  }
  return nullptr;
}
