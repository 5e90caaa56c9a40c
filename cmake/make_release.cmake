# Writes the release for Windows users: OUT/NAME.zip holding the folder NAME with the shipped
# modules, the NT 4.0 installation medium (NT4SETUP) and a plain-text guide per Windows; and,
# beside the archive, NAME-symbols with each module's symbol file.
#   cmake -DOUT=dir -DNAME=vext-1.2.3 -DMODULES="a.dll;b.exe" -DMEDIUM=dir -DMEDIUM_MODULES=setup.exe
#         "-DGUIDES=WIN95-98.TXT=a.md,b.md;WINNT4.TXT=c.md" -P make_release.cmake
set(stage "${OUT}/${NAME}")
set(symbols "${OUT}/${NAME}-symbols")
file(REMOVE_RECURSE "${stage}" "${symbols}" "${OUT}/${NAME}.zip")
file(MAKE_DIRECTORY "${stage}/NT4SETUP" "${symbols}")

foreach(module IN LISTS MODULES)
  get_filename_component(name "${module}" NAME)
  file(COPY_FILE "${module}" "${stage}/${name}")
endforeach()
foreach(module IN LISTS MODULES MEDIUM_MODULES)
  get_filename_component(name "${module}" NAME)
  file(COPY_FILE "${module}.debug" "${symbols}/${name}.debug")
endforeach()

file(GLOB medium_files "${MEDIUM}/*")
foreach(file IN LISTS medium_files)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${stage}/NT4SETUP/${name}")
endforeach()

# A guide is its pages of docs/ as plain text (guide_text.awk), under the release's name, with
# CR LF line ends.
foreach(guide IN LISTS GUIDES)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${guide}")
  set(guide_name "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" pages "${CMAKE_MATCH_2}")
  execute_process(COMMAND awk -f "${CMAKE_CURRENT_LIST_DIR}/guide_text.awk" ${pages}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the guide ${guide_name} could not be written")
  endif()
  string(PREPEND text "${NAME}\n\n")
  file(CONFIGURE OUTPUT "${stage}/${guide_name}" CONTENT "${text}" NEWLINE_STYLE CRLF)
endforeach()

# The same bytes from the same files: every entry dated alike.
file(GLOB_RECURSE entries RELATIVE "${OUT}" "${stage}/*")
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${NAME}.zip" --format=zip
                        "--mtime=2026-01-01 00:00:00 UTC" ${entries}
                WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the archive ${NAME}.zip could not be written")
endif()
