/* The floor for the benchmark: reads the source three times line by line,
 * as a three-reading assembler must, and writes an Intel HEX file of the
 * given number of bytes. No assembler can do less work.
 *
 *     baseline SOURCE OBJECT BYTES
 */
#include <stdio.h>
#include <stdlib.h>

enum { LINE_SIZE = 256, RECORD_BYTES = 16, READINGS = 3 };

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: baseline SOURCE OBJECT BYTES\n");
    return 1;
  }
  long bytes = strtol(argv[3], NULL, 10);
  unsigned char mix = 0;   /* something from every line, so no reading is skipped */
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
  FILE* object = fopen(argv[2], "w");
  if (!object) {
    perror(argv[2]);
    return 1;
  }
  for (long address = 0; address < bytes; address += RECORD_BYTES) {
    int count = bytes - address < RECORD_BYTES ? (int)(bytes - address) : RECORD_BYTES;
    unsigned sum = (unsigned)count + (unsigned)(address >> 8 & 0xFF) + (unsigned)(address & 0xFF);
    fprintf(object, ":%02X%04lX00", count, address);
    for (int i = 0; i < count; ++i) {
      unsigned char byte = (unsigned char)(mix + address + i);
      sum += byte;
      fprintf(object, "%02X", byte);
    }
    fprintf(object, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  fputs(":00000001FF\n", object);
  fclose(object);
  return 0;
}
