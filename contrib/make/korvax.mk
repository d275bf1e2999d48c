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
# Output names are cut at the first dot of the path that follows another
# character: keep dots out of directory names (./src/fw.asm is fine,
# ../v1.2/fw.asm is not).

KORVAX ?= korvax
# The listing (-l) makes korvax write its error entries; -qx keeps it quiet.
KORVAX_FLAGS ?= -l -qx

# A failed recipe removes the object file it may have written.
.DELETE_ON_ERROR:

%.obj: %.asm
	@$(KORVAX) $< -o -e $(KORVAX_FLAGS) || { cat $*.err >&2; exit 1; }

# What korvax writes beside an image, for your clean rule: $(call
# korvax_outputs,firmware) names firmware.obj, .lst, .err, .map and .rep.
korvax_outputs = $(foreach extension,obj lst err map rep,$(1).$(extension))
