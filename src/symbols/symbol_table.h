// The hashed tables of user-defined names: `labels` with addresses, `equates`
// with replacement texts. Entries are never changed or removed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "symbols/memory_pool.h"

enum SymbolResult : int { SYMBOL_DONE = 0, SYMBOL_PRESENT = 1, SYMBOL_ABSENT = 2 };

// A name as both tables look it up: the caller's characters, folded while
// they are read when case does not count, hashed once; no copy is made.
struct NameKey {
  const char* text;
  std::uint16_t length;
  bool folded;         // compare with A-Z taken as a-z
  std::uint32_t hash;  // of the characters as compared
};
// The key of the `length` characters at `text`, which need no terminator.
[[nodiscard]] NameKey name_key(const char* text, std::size_t length, int case_sensitive);

struct SymbolEntry {
  union {
    std::uint16_t value;  // labels
    char* text;           // equates
  };
  SymbolEntry* next;
  std::uint32_t key;     // the name's hash in the table's lookup index
  std::uint16_t length;  // characters of the name
  // The name, NUL-terminated, is stored right behind its entry.
  [[nodiscard]] const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};

class SymbolTable {
 public:
  static constexpr int BUCKET_COUNT = 383;
  static constexpr std::uint32_t FILTER_BITS = 4096;  // of the name filter below

  SymbolTable();
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  [[nodiscard]] static int hash_name(const char* name);

  // With `case_sensitive` 0 each operation first lower-cases A-Z of `name` in
  // the caller's text. Results: SYMBOL_DONE, SYMBOL_PRESENT (nothing changed)
  // or SYMBOL_ABSENT (empty name). A failed allocation or the 65536th entry
  // ends the run through fatal_error.
  int insert_label(char* name, std::uint16_t value, int case_sensitive);
  // Trims `text` in the caller's buffer, then stores a copy of it.
  int insert_equate(char* name, char* text, int case_sensitive);

  // SYMBOL_DONE with the value or the text (copied into a buffer of at least
  // TEXT_SIZE characters), or SYMBOL_ABSENT leaving the place untouched.
  [[nodiscard]] int lookup_label(char* name, std::uint16_t* value, int case_sensitive) const;
  [[nodiscard]] int lookup_equate(char* name, char* buffer, int case_sensitive) const;

  // The entry whose stored name equals the key's, or none; an EQU entry's
  // text stays valid as long as the table.
  [[nodiscard]] const SymbolEntry* find(const NameKey& key) const;

  // Prints the entries sorted by name: equates two to a line ("%16s:%16s"),
  // labels three ("%16s: %04X"). Goes to the console when `to_console`, and
  // into `listing` when it is not null; an empty table prints nothing.
  void print_list(bool holds_texts, bool to_console, std::FILE* listing) const;

  // Drops every entry; for test and fuzz harnesses that run many assemblies.
  void clear();

  SymbolEntry* buckets[BUCKET_COUNT];
  std::uint16_t entry_count;

 private:
  MemoryPool pool;  // the entries with their names and texts
  // The end of each bucket's chain, where a new entry is linked.
  SymbolEntry* tails[BUCKET_COUNT];
  // A lookup index over the same entries, open addressing with a good hash,
  // so that finding a name costs a probe or two however long the chains of
  // the buckets grow in a large program.
  SymbolEntry** index;
  std::uint32_t index_mask;
  // A bit per group of hashes that some entry has: a name whose bit is clear
  // is not in the table, found without a probe of the index. Most names asked
  // of the EQU table are labels.
  std::uint64_t filter[FILTER_BITS / 64];
  void grow_index();
  SymbolEntry* insert(char* name, int case_sensitive, int* result);
  [[nodiscard]] const SymbolEntry* find(char* name, int case_sensitive) const;
};

extern SymbolTable labels;
extern SymbolTable equates;
