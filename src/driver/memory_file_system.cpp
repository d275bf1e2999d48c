#include "driver/memory_file_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Memory files are told from disk files by a device number no disk has.
constexpr std::uint64_t MEMORY_DEVICE = ~std::uint64_t{0};

MemoryFileSystem* installed_instance = nullptr;

// A name without a folder separator is already in normal form.
std::string normalized(const char* name) {
  if (!std::strchr(name, '/')) return name;
  return std::filesystem::path(name).lexically_normal().string();
}

// The write operation of an output's stream: its cookie is the output's text.
ssize_t append_to_text(void* cookie, const char* data, std::size_t size) {
  static_cast<std::string*>(cookie)->append(data, size);
  return static_cast<ssize_t>(size);
}

}  // namespace

// A preset file holds its bytes; an output holds the text its stream has
// written, each write at once (the stream is unbuffered).
struct MemoryFileSystem::Entry {
  std::uint64_t number = 0;
  std::shared_ptr<const std::string> contents;  // a preset file
  std::string written;                          // an output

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

void MemoryFileSystem::add_file(const std::string& name, std::shared_ptr<const std::string> contents) {
  make_entry(name).contents = std::move(contents);
}

void MemoryFileSystem::remove_file(const std::string& name) { entries_.erase(normalized(name.c_str())); }

void MemoryFileSystem::read_disk_under(const std::string& folder) { disk_folder_ = folder; }

const std::string* MemoryFileSystem::output(const std::string& name) {
  Entry* entry = find(name);
  if (!entry || !entry->is_output()) return nullptr;
  return &entry->written;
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
  // The outputs' texts are kept, emptied, for the outputs of the next run,
  // which then grow no buffer again; a very long one is let go.
  constexpr std::size_t KEPT_TEXT_CAPACITY = 1 << 20;
  for (auto& [name, entry] : entries_) {
    if (!entry->is_output() || entry->written.capacity() > KEPT_TEXT_CAPACITY) continue;
    entry->written.clear();
    spare_texts_.push_back(std::move(entry->written));
  }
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
    reader.contents = entry->is_output() ? std::make_shared<const std::string>(entry->written) : entry->contents;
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
  MemoryFileSystem& self = *installed_instance;
  Entry& entry = self.make_entry(name);
  if (!self.spare_texts_.empty()) {
    entry.written = std::move(self.spare_texts_.back());
    self.spare_texts_.pop_back();
  }
  static const cookie_io_functions_t appending = {nullptr, append_to_text, nullptr, nullptr};
  std::FILE* stream = fopencookie(&entry.written, "w", appending);
  // Unbuffered, so that the stream needs no buffer of its own and the text
  // is complete at every moment.
  if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

bool MemoryFileSystem::identify(const char* name, FileIdentity* identity) {
  MemoryFileSystem& self = *installed_instance;
  if (Entry* entry = self.find(name)) {
    *identity = {MEMORY_DEVICE, entry->number};
    return true;
  }
  return !self.disk_folder_.empty() && os_file_system.identify(self.disk_path(name).c_str(), identity);
}
