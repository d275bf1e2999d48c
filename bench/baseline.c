/* The floor for the benchmark: reads the source three times line by line,
 * as a three-reading assembler must, and writes a file of the given size in
 * plain blocks, the size of the object file that the assembler writes. It
 * formats nothing, so no assembler can do less work.
 *
 *     baseline SOURCE OUTPUT BYTES
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { LINE_SIZE = 256, BLOCK_SIZE = 4096, READINGS = 3 };

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: baseline SOURCE OUTPUT BYTES\n");
    return 1;
  }
  long bytes = strtol(argv[3], NULL, 10);
  unsigned char mix = 0; /* something from every line, so no reading is skipped */
  char line[LINE_SIZE];
  for (int reading = 0; reading < READINGS; ++reading) {
    FILE* source = fopen(argv[1], "r");
    if (!source) {
      perror(argv[1]);
      return 1;
    }
    while (fgets(line, sizeof line, source)) mix = (unsigned char)(mix * 31 + line[0]);
    fclose(source);
  }
  FILE* output = fopen(argv[2], "w");
  if (!output) {
    perror(argv[2]);
    return 1;
  }
  char block[BLOCK_SIZE];
  memset(block, mix, sizeof block);
  for (long written = 0; written < bytes; written += BLOCK_SIZE) {
    size_t size = bytes - written < BLOCK_SIZE ? (size_t)(bytes - written) : BLOCK_SIZE;
    if (fwrite(block, 1, size, output) != size) {
      perror(argv[2]);
      return 1;
    }
  }
  fclose(output);
  return 0;
}
