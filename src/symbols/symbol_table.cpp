/*
 * Stores names with a 16-bit value or a text and finds them again by hash. Each new entry is
 * linked into a bucket chain, placed in an open-addressed index and marked in a bit filter.
 * Lookups go through the filter and then the index, while the chains serve to rebuild the index
 * and to list the entries. Value and text share a union, so a table has to be filled, read and
 * printed as one kind. The shared insert leaves entry_count to its two callers, which raise it
 * once per stored entry.
 */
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
  for (char* c = name; *c; ++c) *c = lower_ascii(*c);
}

char* copy_text(MemoryPool& pool, const char* text) {
  std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(pool.allocate(size));
  std::memcpy(copy, text, size);
  return copy;
}

bool name_less(const SymbolEntry* a, const SymbolEntry* b) {
  return std::strcmp(a->name(), b->name()) < 0;  // strcmp compares as unsigned char
}

}  // namespace

SymbolTable::SymbolTable() : buckets{}, entry_count(0), tails{}, index(nullptr), index_mask(0), filter{} {}

// Multiplies the character codes modulo 65536, so the order of letters does not count: "ab" and
// "ba" both give 97 * 98 = 9506 and land in bucket 9506 % 383 = 314. A product that reaches 0
// stays there: "0000" is 48 to the fourth power, a multiple of 65536, and goes to bucket 0.
int SymbolTable::hash_name(const char* name) {
  std::uint16_t h = 1;
  for (const char* c = name; *c; ++c) {
    // The character's code counts as a signed byte widened to 16 bits.
    std::uint16_t factor = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(*c)));
    h = static_cast<std::uint16_t>(static_cast<std::uint32_t>(h) * factor);
  }
  return h % BUCKET_COUNT;
}

namespace {

constexpr std::uint32_t FIRST_INDEX_SIZE = 256;
// FNV-1a, the lookup index's hash.
constexpr std::uint32_t FNV_OFFSET_BASIS = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

// The filter bit of a hash, from bits the index's slots use last.
constexpr int FILTER_SHIFT = 20;
// Takes the top 12 bits, one of 4096 values. At most 65535 entries need no more than 131072 slots,
// so the index masks only the low 17 bits and the two choices share none.
std::uint32_t filter_bit(std::uint32_t hash) { return (hash >> FILTER_SHIFT) & (SymbolTable::FILTER_BITS - 1); }

// Only the key's side is folded here. A name stored with capitals under case-sensitive rules is
// therefore not matched by a folded key.
bool same_name(const SymbolEntry* entry, const NameKey& key) {
  if (entry->key != key.hash || entry->length != key.length) return false;
  if (!key.folded) return std::memcmp(entry->name(), key.text, key.length) == 0;
  const char* stored = entry->name();
  for (std::uint16_t i = 0; i < key.length; ++i)
    if (lower_ascii(key.text[i]) != stored[i]) return false;
  return true;
}

}  // namespace

NameKey name_key(const char* text, std::size_t length, int case_sensitive) {
  NameKey key{text, static_cast<std::uint16_t>(length), case_sensitive == 0, FNV_OFFSET_BASIS};
  for (std::size_t i = 0; i < length; ++i) {
    char c = key.folded ? lower_ascii(text[i]) : text[i];
    // Hashing the folded character gives "ABC" looked up without case the same hash as a stored
    // "abc". The unsigned cast keeps bytes from 80h up from being sign-extended into the upper
    // hash bits.
    key.hash = (key.hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
  }
  return key;
}

// Starts at 256 slots and doubles from there; the 193rd entry brings 512, since 193 * 4 exceeds
// 256 * 3. Slots depend on the mask, so every entry is placed anew from the chains, without
// comparing names because they are already unique.
void SymbolTable::grow_index() {
  std::uint32_t size = index ? (index_mask + 1) * 2 : FIRST_INDEX_SIZE;
  SymbolEntry** grown = static_cast<SymbolEntry**>(std::calloc(size, sizeof(SymbolEntry*)));
  if (!grown) fatal_error(FATAL_NO_MEMORY);
  std::uint32_t mask = size - 1;
  if (entry_count != 0) {
    for (SymbolEntry* head : buckets) {
      for (SymbolEntry* entry = head; entry; entry = entry->next) {
        std::uint32_t slot = entry->key & mask;
        while (grown[slot]) slot = (slot + 1) & mask;
        grown[slot] = entry;
      }
    }
  }
  std::free(index);
  index = grown;
  index_mask = mask;
}

SymbolEntry* SymbolTable::insert(char* name, int case_sensitive, int* result) {
  if (name[0] == '\0') {
    *result = SYMBOL_ABSENT;
    return nullptr;
  }
  fold_case(name, case_sensitive);
  const NameKey key = name_key(name, std::strlen(name), 1);
  if (find(key)) {
    *result = SYMBOL_PRESENT;
    return nullptr;
  }
  // The index stays at most three quarters full.
  if (!index || (entry_count + 1u) * 4 > (index_mask + 1) * 3) grow_index();
  // The index must have grown before this entry joins a chain, or grow_index would place it and
  // the code below would place it a second time. The extra byte holds the NUL that name() relies
  // on.
  SymbolEntry* entry = static_cast<SymbolEntry*>(pool.allocate(sizeof(SymbolEntry) + key.length + 1u));
  std::memcpy(entry + 1, name, key.length + 1u);
  entry->key = key.hash;
  entry->length = key.length;
  entry->text = nullptr;
  entry->next = nullptr;
  // New entries go to the end of their bucket's chain.
  int bucket = hash_name(name);
  if (tails[bucket])
    tails[bucket]->next = entry;
  else
    buckets[bucket] = entry;
  tails[bucket] = entry;
  std::uint32_t slot = key.hash & index_mask;
  while (index[slot]) slot = (slot + 1) & index_mask;
  index[slot] = entry;
  const std::uint32_t bit = filter_bit(key.hash);
  filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  *result = SYMBOL_DONE;
  return entry;
}

int SymbolTable::insert_label(char* name, std::uint16_t value, int case_sensitive) {
  int result;
  SymbolEntry* entry = insert(name, case_sensitive, &result);
  if (!entry) return result;
  entry->value = value;
  // The 16-bit count wraps from 65535 to 0, which is how the 65536th entry is noticed.
  if (++entry_count == 0) fatal_error(FATAL_HASH_TABLE_FULL);
  return result;
}

int SymbolTable::insert_equate(char* name, char* text, int case_sensitive) {
  (void)trim_blanks(text);
  int result;
  SymbolEntry* entry = insert(name, case_sensitive, &result);
  if (!entry) return result;
  // Copied only once the name is accepted, so a duplicate takes no pool memory, though the
  // caller's text has been trimmed by then.
  entry->text = copy_text(pool, text);
  if (++entry_count == 0) fatal_error(FATAL_HASH_TABLE_FULL);
  return result;
}

const SymbolEntry* SymbolTable::find(char* name, int case_sensitive) const {
  if (name[0] == '\0') return nullptr;
  fold_case(name, case_sensitive);
  return find(name_key(name, std::strlen(name), 1));
}

const SymbolEntry* SymbolTable::find(const NameKey& key) const {
  if (!index) return nullptr;
  const std::uint32_t bit = filter_bit(key.hash);
  if ((filter[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
  // Entries are never taken out singly, so an empty slot proves the name absent. The quarter of
  // slots kept free ensures that the loop meets one.
  for (std::uint32_t slot = key.hash & index_mask; index[slot]; slot = (slot + 1) & index_mask)
    if (same_name(index[slot], key)) return index[slot];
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
  // Texts come from source lines of at most TEXT_SIZE - 1 characters; the
  // bound keeps the copy inside the caller's buffer whatever was stored.
  std::size_t length = std::strlen(entry->text);
  if (length > TEXT_SIZE - 1) length = TEXT_SIZE - 1;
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
  char piece[2 * TEXT_SIZE + 8];
  for (std::size_t i = 0; i < count; ++i) {
    if (holds_texts) {
      std::snprintf(piece, sizeof piece, "%16s:%16s", sorted[i]->name(), sorted[i]->text);
      emit(piece);
      // Breaks the line after i = 1, 3, 5 and so on; an odd last entry is ended by the newline
      // after the loop.
      if (i % 2 == 1) emit("\n");
    } else {
      std::snprintf(piece, sizeof piece, "%16s: %04X", sorted[i]->name(), static_cast<unsigned>(sorted[i]->value));
      emit(piece);
      if (i % 3 == 2) emit("\n");
    }
  }
  emit("\n");
  std::free(sorted);
}

void SymbolTable::clear() {
  std::memset(buckets, 0, sizeof buckets);
  // A tail left over would make insert link the next entry behind a dropped one while the bucket's
  // head stayed null, hiding it from print_list and grow_index.
  std::memset(tails, 0, sizeof tails);
  // An index of the first size is kept, emptied, for the next entries.
  if (index && index_mask + 1 == FIRST_INDEX_SIZE) {
    std::memset(index, 0, FIRST_INDEX_SIZE * sizeof(SymbolEntry*));
  } else {
    std::free(index);
    // With no index, find answers at once and the next insert allocates 256 slots again.
    index = nullptr;
    index_mask = 0;
  }
  (void)pool.release();
  std::memset(filter, 0, sizeof filter);
  entry_count = 0;
}
