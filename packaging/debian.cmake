# The Debian package, made by CPack's DEB generator from the install rules of
# every folder: whatever program, man page or data file a folder installs is
# in the package, with nothing listed here. In a built tree:
#
#     cmake --build BUILD --target package      (or: cd BUILD && cpack)
#
# gives BUILD/korvax_<version>_<arch>.deb. packaging/stage.cmake finishes the
# staged files the way Debian wants them before CPack packs them.

set(KORVAX_PACKAGE_MAINTAINER "Korvax maintainers <korvax@example.org>" CACHE STRING
    "Maintainer field of the Debian package, as: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVAX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pass cross-assembler for the 8051 microcontrollers")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvax assembles one 8051 (MCS-51) source and the files it includes into a
listing, an Intel HEX object file, an error file, a map file that ties
addresses to source lines and sorted symbol lists. Its exit status is the
number of errors, so make stops on a faulty source. The target chip (8031,
8032, SAB 80C535 or 80C537) chooses the special-function-register names.
.
The package also holds korvax-run, which runs a program on a
cycle-exact simulator for tests and scripts, korvax-dap, which debugs it
there from VS Code or Neovim, korvax-port, which rewrites Intel-style 8051
sources in korvax's language, the man pages, Vim syntax, filetype and
compiler files (enabled for Vim and Neovim), Make rules, and the sources of
a VS Code extension and a GtkSourceView language under /usr/share/korvax.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the shared libraries the programs link (dpkg-shlibdeps, from
# dpkg-dev); the Make rules' image conversions use srec_cat.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "make, srecord, vim | neovim")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's directory mode, whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage.cmake)
# What stage.cmake reads (CPack hands every CPACK_ variable to it).
set(CPACK_KORVAX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_KORVAX_STRIP ${CMAKE_STRIP})

# lintian finds nothing else in the package; the tags below remain, each with
# its reason. They are shipped as the package's lintian overrides, comments
# included (`lintian --show-overrides` prints them), and only where they hold:
# one that names a file the package lacks is left out when packing. (No
# double quotes in them: CPack copies the text into CPackConfig.cmake as it is.)
set(CPACK_KORVAX_LINTIAN_OVERRIDES [[
# The VS Code extension's own page, which vsce packs into the .vsix as the
# extension's description: it stays with the extension's sources.
korvax: package-contains-documentation-outside-usr-share-doc [usr/share/korvax/vscode/README.md]
# The compiler builds the protocol's field name character from an 8-byte
# immediate, its first eight letters, and a last byte: lintian reads those
# eight letters in the binary as a misspelt word (in the builds whose code
# has that immediate: the package test lets it go unused).
korvax: spelling-error-in-binary characte character [usr/bin/korvax-lsp]
]])
# korvax and korvax-lsp are linked statically unless sanitizers or the fuzzer are on.
if(KORVAX_STATIC AND NOT KORVAX_SANITIZE AND NOT KORVAX_FUZZ)
  string(APPEND CPACK_KORVAX_LINTIAN_OVERRIDES [[
# korvax is linked statically on purpose: it starts faster and with less
# memory, which counts for a tool that make runs once per source file.
# -DKORVAX_STATIC=OFF links it dynamically.
korvax: statically-linked-binary [usr/bin/korvax]
# korvax-lsp likewise: it stays resident beside the editor, about 2 MiB
# smaller without the shared C++ library.
korvax: statically-linked-binary [usr/bin/korvax-lsp]
]])
endif()
# The programs are built with the project's own flags; whether lintian meets
# these two in a program depends on what the compiler inlined, so they may
# go unused (the package test allows that of these two only). A tree
# configured with Debian's hardening flags has neither tag (nor override):
#   export DEB_BUILD_MAINT_OPTIONS=hardening=+all
#   CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
#   LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" cmake -S . -B BUILD ...
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "_FORTIFY_SOURCE")
  string(APPEND CPACK_KORVAX_LINTIAN_OVERRIDES [[
# Built without -D_FORTIFY_SOURCE: the project's flags (packaging/debian.cmake).
korvax: hardening-no-fortify-functions [usr/bin/*]
]])
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "now")
  string(APPEND CPACK_KORVAX_LINTIAN_OVERRIDES [[
# Linked without -z now: the project's flags (packaging/debian.cmake).
korvax: hardening-no-bindnow [usr/bin/*]
]])
endif()

include(CPack)
