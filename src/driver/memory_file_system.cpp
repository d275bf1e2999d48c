#include "driver/memory_file_system.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Memory files are told from disk files by a device number no disk has.
constexpr std::uint64_t MEMORY_DEVICE = ~std::uint64_t{0};

MemoryFileSystem* installed_instance = nullptr;

std::string normalized(const char* name) { return std::filesystem::path(name).lexically_normal().string(); }

}  // namespace

// A preset file holds its bytes; an output holds the buffer its memory stream
// writes into, which the stream updates at every flush and at its close.
struct MemoryFileSystem::Entry {
  std::uint64_t number = 0;
  std::shared_ptr<const std::string> contents;  // a preset file
  char* stream_buffer = nullptr;                // an output
  std::size_t stream_size = 0;
  std::string captured;                         // the output as last read back

  ~Entry() { std::free(stream_buffer); }
  bool is_output() const { return !contents; }
};

// An open file: a memory file's bytes and position, or a disk descriptor.
struct MemoryFileSystem::Reader {
  bool in_use = false;
  std::shared_ptr<const std::string> contents;
  std::size_t position = 0;
  int descriptor = -1;
};

MemoryFileSystem::MemoryFileSystem() = default;

MemoryFileSystem::~MemoryFileSystem() {
  uninstall();
  reset();
}

void MemoryFileSystem::install() {
  static const FileSystem table = {open_read, read, rewind, close, create, identify};
  installed_instance = this;
  install_file_system(&table);
}

void MemoryFileSystem::uninstall() {
  if (installed_instance != this) return;
  installed_instance = nullptr;
  install_file_system(nullptr);
}

void MemoryFileSystem::add_file(const std::string& name, const char* data, std::size_t size) {
  make_entry(name).contents = std::make_shared<const std::string>(data, size);
}

void MemoryFileSystem::add_file(const std::string& name, const std::string& contents) {
  add_file(name, contents.data(), contents.size());
}

void MemoryFileSystem::remove_file(const std::string& name) { entries_.erase(normalized(name.c_str())); }

void MemoryFileSystem::read_disk_under(const std::string& folder) { disk_folder_ = folder; }

const std::string* MemoryFileSystem::output(const std::string& name) {
  Entry* entry = find(name);
  if (!entry || !entry->is_output()) return nullptr;
  entry->captured.assign(entry->stream_buffer ? entry->stream_buffer : "", entry->stream_size);
  return &entry->captured;
}

std::vector<std::string> MemoryFileSystem::output_names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_)
    if (entry->is_output()) names.push_back(name);
  return names;
}

void MemoryFileSystem::clear_outputs() {
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second->is_output() ? entries_.erase(it) : ++it;
}

void MemoryFileSystem::reset() {
  for (Reader& reader : readers_)
    if (reader.in_use && reader.descriptor >= 0) (void)os_file_system.close(reader.descriptor);
  readers_.clear();
  entries_.clear();
  disk_folder_.clear();
}

MemoryFileSystem::Entry* MemoryFileSystem::find(const std::string& name) {
  auto it = entries_.find(normalized(name.c_str()));
  return it == entries_.end() ? nullptr : it->second.get();
}

MemoryFileSystem::Entry& MemoryFileSystem::make_entry(const std::string& name) {
  std::unique_ptr<Entry>& slot = entries_[normalized(name.c_str())];
  slot = std::make_unique<Entry>();
  slot->number = next_number_++;
  return *slot;
}

std::string MemoryFileSystem::disk_path(const char* name) const {
  if (name[0] == '/' || disk_folder_.empty()) return name;
  return disk_folder_ + "/" + name;
}

int MemoryFileSystem::open_read(const char* name) {
  MemoryFileSystem& self = *installed_instance;
  Reader reader;
  if (Entry* entry = self.find(name)) {
    reader.contents = entry->is_output()
                          ? std::make_shared<const std::string>(entry->stream_buffer ? entry->stream_buffer : "",
                                                                entry->stream_size)
                          : entry->contents;
  } else if (!self.disk_folder_.empty()) {
    reader.descriptor = os_file_system.open_read(self.disk_path(name).c_str());
    if (reader.descriptor < 0) return -1;
  } else {
    return -1;
  }
  reader.in_use = true;
  for (std::size_t handle = 0; handle < self.readers_.size(); ++handle) {
    if (!self.readers_[handle].in_use) {
      self.readers_[handle] = std::move(reader);
      return static_cast<int>(handle);
    }
  }
  self.readers_.push_back(std::move(reader));
  return static_cast<int>(self.readers_.size() - 1);
}

long MemoryFileSystem::read(int handle, char* buffer, std::size_t size) {
  Reader& reader = installed_instance->readers_[static_cast<std::size_t>(handle)];
  if (reader.descriptor >= 0) return os_file_system.read(reader.descriptor, buffer, size);
  std::size_t left = reader.contents->size() - reader.position;
  std::size_t count = size < left ? size : left;
  std::memcpy(buffer, reader.contents->data() + reader.position, count);
  reader.position += count;
  return static_cast<long>(count);
}

void MemoryFileSystem::rewind(int handle) {
  Reader& reader = installed_instance->readers_[static_cast<std::size_t>(handle)];
  if (reader.descriptor >= 0) os_file_system.rewind(reader.descriptor);
  reader.position = 0;
}

bool MemoryFileSystem::close(int handle) {
  Reader& reader = installed_instance->readers_[static_cast<std::size_t>(handle)];
  bool closed = reader.descriptor < 0 || os_file_system.close(reader.descriptor);
  reader = Reader();
  return closed;
}

std::FILE* MemoryFileSystem::create(const char* name) {
  Entry& entry = installed_instance->make_entry(name);
  return open_memstream(&entry.stream_buffer, &entry.stream_size);
}

bool MemoryFileSystem::identify(const char* name, FileIdentity* identity) {
  MemoryFileSystem& self = *installed_instance;
  if (Entry* entry = self.find(name)) {
    *identity = {MEMORY_DEVICE, entry->number};
    return true;
  }
  return !self.disk_folder_.empty() && os_file_system.identify(self.disk_path(name).c_str(), identity);
}
