# Run by CPack after it has installed the project into its staging folder and
# before it packs it: what Debian wants in every package, in the forms it
# wants. Reads the CPACK_ variables set in packaging/debian.cmake.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

function(make_dirs)
  foreach(dir ${ARGN})
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS ${dir_mode})
  endforeach()
endfunction()

# gzip -9n: best compression, no name or time stamp in the header, so the same
# file packs to the same bytes.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS ${file_mode})
endfunction()

# Man pages are installed compressed.
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/share/man/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    compress("${page}")
  endif()
endforeach()

# The compiler's identification (.comment) is of no use in an installed
# program; Debian's own packages drop it, as does this.
file(GLOB programs LIST_DIRECTORIES false "${root}/bin/*")
foreach(program ${programs})
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_KORVAX_STRIP}" --remove-section=.comment "${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CPACK_KORVAX_STRIP} ${program} failed")
    endif()
  endif()
endforeach()

# Copyright and changelog, which every Debian package carries. The changelog
# of this native package has one entry for the version packed; the project's
# history is its version control log. Its date honours SOURCE_DATE_EPOCH.
make_dirs("${root}/share/doc" "${doc}")
configure_file("${CPACK_KORVAX_PACKAGING_DIR}/copyright" "${doc}/copyright" COPYONLY
               FILE_PERMISSIONS ${file_mode})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Version ${CPACK_PACKAGE_VERSION}, packed by CPack from the install rules.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
compress("${doc}/changelog")

# The lintian tags that remain, each with its reason: an override (its
# comment lines and itself) that names a file the package lacks, such as a
# program this tree does not build, is left out, or lintian reports it unused.
string(REGEX MATCHALL "(#[^\n]*\n)*[^\n]+\n" blocks "${CPACK_KORVAX_LINTIAN_OVERRIDES}")
set(kept "")
foreach(block IN LISTS blocks)
  if(block MATCHES "\\[(usr/[^*?]+)\\]\n$")
    if(NOT EXISTS "${CPACK_TEMPORARY_DIRECTORY}/${CMAKE_MATCH_1}")
      continue()
    endif()
  endif()
  string(APPEND kept "${block}")
endforeach()
make_dirs("${root}/share/lintian" "${root}/share/lintian/overrides")
set(overrides "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(WRITE "${overrides}" "${kept}")
file(CHMOD "${overrides}" PERMISSIONS ${file_mode})
