#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "lexicon/text_helpers.h"

SymbolTable labels;
SymbolTable equates;

namespace {

void fold_case(char* name, int case_sensitive) {
  if (case_sensitive) return;
  for (char* c = name; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

char* copy_text(MemoryPool& pool, const char* text) {
  std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(pool.allocate(size));
  std::memcpy(copy, text, size);
  return copy;
}

bool name_less(const SymbolEntry* a, const SymbolEntry* b) {
  return std::strcmp(a->name, b->name) < 0;  // strcmp compares as unsigned char
}

}  // namespace

SymbolTable::SymbolTable() : buckets{}, entry_count(0) {}

int SymbolTable::hash_name(const char* name) {
  std::uint16_t h = 1;
  for (const char* c = name; *c; ++c) {
    // The character's code counts as a signed byte widened to 16 bits.
    std::uint16_t factor = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(*c)));
    h = static_cast<std::uint16_t>(static_cast<std::uint32_t>(h) * factor);
  }
  return h % BUCKET_COUNT;
}

SymbolEntry* SymbolTable::insert(char* name, int case_sensitive, int* result) {
  if (name[0] == '\0') {
    *result = SYMBOL_ABSENT;
    return nullptr;
  }
  fold_case(name, case_sensitive);
  SymbolEntry** link = &buckets[hash_name(name)];
  for (; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      *result = SYMBOL_PRESENT;
      return nullptr;
    }
  }
  SymbolEntry* entry = static_cast<SymbolEntry*>(pool.allocate(sizeof(SymbolEntry)));
  entry->name = copy_text(pool, name);
  entry->text = nullptr;
  entry->next = nullptr;
  *link = entry;
  *result = SYMBOL_DONE;
  return entry;
}

int SymbolTable::insert_label(char* name, std::uint16_t value, int case_sensitive) {
  int result;
  SymbolEntry* entry = insert(name, case_sensitive, &result);
  if (!entry) return result;
  entry->value = value;
  if (++entry_count == 0) fatal_error(FATAL_HASH_TABLE_FULL);
  return result;
}

int SymbolTable::insert_equate(char* name, char* text, int case_sensitive) {
  (void)trim_blanks(text);
  int result;
  SymbolEntry* entry = insert(name, case_sensitive, &result);
  if (!entry) return result;
  entry->text = copy_text(pool, text);
  if (++entry_count == 0) fatal_error(FATAL_HASH_TABLE_FULL);
  return result;
}

const SymbolEntry* SymbolTable::find(char* name, int case_sensitive) const {
  if (name[0] == '\0') return nullptr;
  fold_case(name, case_sensitive);
  for (const SymbolEntry* entry = buckets[hash_name(name)]; entry; entry = entry->next)
    if (std::strcmp(entry->name, name) == 0) return entry;
  return nullptr;
}

int SymbolTable::lookup_label(char* name, std::uint16_t* value, int case_sensitive) const {
  const SymbolEntry* entry = find(name, case_sensitive);
  if (!entry) return SYMBOL_ABSENT;
  *value = entry->value;
  return SYMBOL_DONE;
}

int SymbolTable::lookup_equate(char* name, char* buffer, int case_sensitive) const {
  const SymbolEntry* entry = find(name, case_sensitive);
  if (!entry) return SYMBOL_ABSENT;
  // Texts come from source lines of at most 255 characters; the bound keeps
  // the copy inside the caller's 256 characters whatever was stored.
  std::size_t length = std::strlen(entry->text);
  if (length > 255) length = 255;
  std::memcpy(buffer, entry->text, length);
  buffer[length] = '\0';
  return SYMBOL_DONE;
}

void SymbolTable::print_list(bool holds_texts, bool to_console, std::FILE* listing) const {
  if (entry_count == 0) return;
  SymbolEntry** sorted = static_cast<SymbolEntry**>(std::malloc(entry_count * sizeof(SymbolEntry*)));
  if (!sorted) fatal_error(FATAL_NO_MEMORY);
  std::size_t count = 0;
  for (SymbolEntry* head : buckets)
    for (SymbolEntry* entry = head; entry; entry = entry->next) sorted[count++] = entry;
  // Names are unique, so any correct sort gives the one order.
  std::sort(sorted, sorted + count, name_less);

  // Each piece is formatted once and sent to both destinations.
  auto emit = [&](const char* piece) {
    if (to_console) console_write(piece);
    if (listing) std::fputs(piece, listing);
  };
  char piece[2 * 256 + 8];
  for (std::size_t i = 0; i < count; ++i) {
    if (holds_texts) {
      std::snprintf(piece, sizeof piece, "%16s:%16s", sorted[i]->name, sorted[i]->text);
      emit(piece);
      if (i % 2 == 1) emit("\n");
    } else {
      std::snprintf(piece, sizeof piece, "%16s: %04X", sorted[i]->name, static_cast<unsigned>(sorted[i]->value));
      emit(piece);
      if (i % 3 == 2) emit("\n");
    }
  }
  emit("\n");
  std::free(sorted);
}

void SymbolTable::clear() {
  for (SymbolEntry*& head : buckets) head = nullptr;
  (void)pool.release();
  entry_count = 0;
}
