# Make rules for 8051 firmware assembled with korvax.
#
# Include this file from your Makefile and name the images you want:
#
#     include korvax.mk
#     all: firmware.obj
#     firmware.obj: firmware.asm timers.inc uart.inc   # the files it includes
#
# korvax's exit status is its error count, so a source with errors fails the
# rule; the error file is printed and the object file removed, so that the
# next make tries again.
#
# korvax cuts its output names at the first dot of the file name (a dot in a
# folder name does not count): fw.v2.asm gives fw.obj and fw.err, which these
# rules do not find. Keep to one dot in a source's file name (v1.2/fw.asm is
# fine, fw.v2.asm is not).
#
# For the flasher, from the object file (Intel HEX), made with srecord's
# srec_cat:
#
#     firmware.hex   the same records under a name that flashers read as
#                    Intel HEX (many write any other name's bytes as they are)
#     firmware.bin   the raw image: FFh from 0000h up to the highest address
#                    used + 1, rounded up to a multiple of 16 bytes, or
#                    KORVAX_IMAGE_SIZE bytes when that is set
#     firmware.c     the same image as a C array named firmware_image
#
# Name firmware.obj among your targets too if you want to keep it: make
# removes an object file it made only on the way to an image.
#
# All three refuse an object file whose records overlap (two orgs over the
# same addresses) or whose code ran past FFFFh and wrapped to 0000h, instead
# of letting the later bytes overlay the earlier ones.
# The object file does not tell a wrap from code that ends at FFFFh and is
# followed by an org 0000h: both are refused; write the code at 0000h first.

KORVAX ?= korvax
# The listing (-l) makes korvax write its error entries; -qx keeps it quiet.
KORVAX_FLAGS ?= -l -qx
SREC_CAT ?= srec_cat
SREC_CMP ?= srec_cmp
# The binary image's size in bytes (decimal, or 0x... hexadecimal); empty for
# the highest address used + 1, rounded up to a multiple of 16.
KORVAX_IMAGE_SIZE ?=

# A failed recipe removes the object file it may have written.
.DELETE_ON_ERROR:

%.obj: %.asm
	@$(KORVAX) $< -o -e $(KORVAX_FLAGS) || { cat $*.err >&2; exit 1; }

# The object file as srec_cat reads it: a byte given twice is an error, even
# with the same value.
# Records out of address order (an org back to 0000h) are no fault.
korvax_records = -redundant-bytes=error -contradictory-bytes=error -disable-sequence-warnings $(1) -intel

# Stops the recipe when $(1) holds no data record, when its records overlap,
# or when a record ending at
# FFFFh is followed by one at 0000h: the object file's writer starts a new
# record at 0000h when the location counter wraps.
define korvax_check_records
@grep -Eq '^:[0-9A-Fa-f]{6}00' $(1) || { echo "$(1): holds no code; no image made" >&2; exit 1; }
@$(SREC_CAT) $(call korvax_records,$(1)) -o /dev/null -intel \
  || { echo "$(1): records overlap; no image made" >&2; exit 1; }
@awk 'function hex(text, i, value) { for (i = 1; i <= length(text); i++) \
       value = value * 16 + index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1; return value } \
     /^:/ && substr($$0, 8, 2) == "00" { start = hex(substr($$0, 4, 4)); \
       if (start == 0 && end == 65536) { wrapped = 1; exit } end = start + hex(substr($$0, 2, 2)) } \
     END { exit wrapped }' $(1) \
  || { echo "$(1): code runs past FFFFh and wraps to 0000h; no image made" >&2; exit 1; }
endef

# The image from 0000h, filled with FFh, as srec_cat input; the end is
# KORVAX_IMAGE_SIZE, or the highest address used + 1 rounded up to 16.
korvax_image_end = $(if $(strip $(KORVAX_IMAGE_SIZE)),$(KORVAX_IMAGE_SIZE),-maximum-address $(1) -intel -round-up 16)
korvax_image = $(call korvax_records,$(1)) -fill 0xFF 0 $(call korvax_image_end,$(1))

# Stops the recipe when $(1) has code at or above KORVAX_IMAGE_SIZE.
define korvax_check_size
$(if $(strip $(KORVAX_IMAGE_SIZE)),@$(SREC_CMP) $(1) -intel $(1) -intel -crop 0 $(KORVAX_IMAGE_SIZE) >/dev/null \
  || { echo "$(1): code lies at or above KORVAX_IMAGE_SIZE ($(KORVAX_IMAGE_SIZE)); no image made" >&2; exit 1; })
endef

# Each image rule removes the old image first, so that a refused object
# file leaves no image of an earlier build behind.
%.hex: %.obj
	@rm -f $@
	$(call korvax_check_records,$<)
	cp $< $@

%.bin: %.obj
	@rm -f $@
	$(call korvax_check_records,$<)
	$(call korvax_check_size,$<)
	$(SREC_CAT) $(call korvax_image,$<) -o $@ -binary

%.c: %.obj
	@rm -f $@
	$(call korvax_check_records,$<)
	$(call korvax_check_size,$<)
	$(SREC_CAT) $(call korvax_image,$<) -o $@ -c-array $(subst -,_,$(notdir $*))_image

# What korvax writes beside an image, for your clean rule: $(call
# korvax_outputs,firmware) names firmware.obj, .lst, .err, .map and .rep.
korvax_outputs = $(foreach extension,obj lst err map rep,$(1).$(extension))

# Firmware tests: `make test` runs every *_test.asm of this folder with
# korvax-run, each to its stop condition (a jump to itself, usually), and
# fails when one does not stop cleanly: assembly errors, the limit, an
# undefined opcode, a stack that wraps. A test that finds the program wrong
# makes korvax-run fail, for example by running into the undefined opcode:
#
#             cjne a,#42,broken   ; the result the test expects
#     passed: sjmp passed         ; status 0
#     broken: db   0a5h           ; status 2
#
# KORVAX_RUN_FLAGS apply to every test (make test KORVAX_RUN_FLAGS="--limit
# 5s"); one test's own options go in KORVAX_TEST_FLAGS for its run target:
#
#     uart_test.run: KORVAX_TEST_FLAGS = --crystal 11.0592M
#
# `make -k test` runs all of them and reports every failure. KORVAX_TESTS
# names the tests when they are not every *_test.asm here.
KORVAX_RUN ?= korvax-run
KORVAX_RUN_FLAGS ?=
KORVAX_TESTS ?= $(sort $(wildcard *_test.asm))

# These rules leave the default goal to the Makefile: its first target
# stays what a plain `make` builds.
korvax_default_goal := $(.DEFAULT_GOAL)
korvax_test_runs = $(KORVAX_TESTS:.asm=.run)
.PHONY: test $(korvax_test_runs)
test: $(korvax_test_runs)
$(korvax_test_runs): %.run: %.asm
	$(KORVAX_RUN) $< $(KORVAX_RUN_FLAGS) $(KORVAX_TEST_FLAGS)
.DEFAULT_GOAL := $(korvax_default_goal)
