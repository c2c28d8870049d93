# Run by cpack after the project is installed into the staging tree, before
# the package is made: compresses the manual pages and adds the files Debian
# wants in a package (copyright, changelog, the example).
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9 as Debian asks; -n keeps the name and time out, so a file packed
# twice is the same bytes.
find_program(GZIP gzip REQUIRED)
function(gzip_into source target)
  execute_process(COMMAND "${GZIP}" -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
  file(CHMOD "${target}" PERMISSIONS ${readable})
endfunction()
function(copy_into source target)
  file(COPY_FILE "${source}" "${target}")
  file(CHMOD "${target}" PERMISSIONS ${readable})
endfunction()

file(GLOB pages "${root}/share/man/man[1-9]/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${root}/share/man")
endif()
foreach(page IN LISTS pages)
  gzip_into("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

file(MAKE_DIRECTORY "${doc}/examples")
file(CHMOD "${root}/share/doc" "${doc}" "${doc}/examples" PERMISSIONS ${folder})
copy_into("${CPACK_SUITE_PACKAGING_DIR}/copyright" "${doc}/copyright")
# The package is its own upstream (a version without a Debian revision): its
# changelog is changelog.gz, not changelog.Debian.gz.
gzip_into("${CPACK_SUITE_PACKAGING_DIR}/changelog" "${doc}/changelog.gz")
copy_into("${CPACK_SUITE_PACKAGING_DIR}/profile" "${doc}/examples/profile")
copy_into("${CPACK_SUITE_PACKAGING_DIR}/prometheus/cadensav.rules.yml" "${doc}/examples/cadensav.rules.yml")

# The systemd units, where Debian's own packages put theirs.
set(units "${CPACK_TEMPORARY_DIRECTORY}/lib/systemd/system")
file(MAKE_DIRECTORY "${units}")
file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}/lib" "${CPACK_TEMPORARY_DIRECTORY}/lib/systemd" "${units}" PERMISSIONS ${folder})
foreach(unit cadensav-metrics.service cadensav-metrics.timer cadensav-scan.service cadensav-scan.timer)
  copy_into("${CPACK_SUITE_PACKAGING_DIR}/systemd/${unit}" "${units}/${unit}")
endforeach()
