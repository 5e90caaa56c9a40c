# Writes the release for Windows users into OUT:
#   NAME.zip          the folder NAME: README.TXT, LICENSE.TXT, CHANGES.TXT, a plain-text guide
#                     per Windows, the shipped modules and the NT 4.0 installation medium
#                     (NT4SETUP);
#   NAME-symbols.zip  the folder NAME-symbols: each module's symbol file;
#   SHA256SUMS        the two archives' SHA-256 sums, as sha256sum prints and checks them.
# The same inputs give the same bytes, whoever builds them, wherever and whenever: every entry
# is dated with the source date, in one order, with the same attributes.
#   cmake -DOUT=dir -DNAME=vext-1.2.3 -DMODULES="a.dll|b.exe" -DMEDIUM=dir
#         -DMEDIUM_MODULES=setup.exe "-DGUIDES=WIN95-98.TXT=a.md,b.md|WINNT4.TXT=c.md" "-DTEXTS=README.TXT=file|..."
#         -DVERSION=1.2.3 -DSOURCE=dir -DZIP=zip -P make_release.cmake
# (lists separated by '|' or ';').
foreach(list MODULES GUIDES TEXTS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

# The source date: SOURCE_DATE_EPOCH when the environment gives it, else the time of SOURCE's
# last commit, else (a source tree without git) the release's fixed date.
set(fallback_date 1767225600) # 2026-01-01 00:00:00 UTC
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT date MATCHES "^[0-9]+$")
    set(date ${fallback_date})
  endif()
endif()
# A zip entry's date cannot lie before 1980.
if(date LESS 315532800)
  set(date ${fallback_date})
endif()

# The archives' folders are put together in a folder of their own beside OUT, so that OUT holds
# only what is handed out.
set(stage_root "${OUT}-stage")
set(stage "${stage_root}/${NAME}")
set(symbols "${stage_root}/${NAME}-symbols")
file(REMOVE_RECURSE "${stage_root}" "${OUT}/stage" "${OUT}/${NAME}" "${OUT}/${NAME}-symbols")
file(REMOVE "${OUT}/${NAME}.zip" "${OUT}/${NAME}-symbols.zip" "${OUT}/SHA256SUMS")
file(MAKE_DIRECTORY "${OUT}" "${stage}/NT4SETUP" "${symbols}")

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

# The plain texts beside the guides, with the release's version where they name it, and CR LF
# line ends as Notepad wants them.
foreach(text IN LISTS TEXTS)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${text}")
  configure_file("${CMAKE_MATCH_2}" "${stage}/${CMAKE_MATCH_1}" @ONLY NEWLINE_STYLE CRLF)
endforeach()

# A guide is its pages of docs/ as plain text (guide_text.awk), under the release's name, with
# CR LF line ends.
foreach(guide IN LISTS GUIDES)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${guide}")
  set(guide_name "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" pages "${CMAKE_MATCH_2}")
  execute_process(COMMAND awk -v "release=${NAME}" -f "${CMAKE_CURRENT_LIST_DIR}/guide_text.awk"
                          ${pages}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the guide ${guide_name} could not be written")
  endif()
  string(PREPEND text "${NAME}\n\n")
  file(CONFIGURE OUTPUT "${stage}/${guide_name}" CONTENT "${text}" NEWLINE_STYLE CRLF)
endforeach()

# zip_folder(FOLDER): stage_root/FOLDER into OUT/FOLDER.zip. Every file gets the source date
# and the same attributes; the names go in in byte order; -X leaves out what differs between
# builders (owner, group, the extra time fields), and TZ=UTC0 gives the date that the entries
# carry in local time the same meaning on every builder.
function(zip_folder folder)
  file(GLOB_RECURSE entries RELATIVE "${stage_root}" "${stage_root}/${folder}/*")
  list(SORT entries)
  string(REPLACE ";" "\n" list "${entries}")
  file(WRITE "${stage_root}/${folder}.list" "${list}\n")
  foreach(entry IN LISTS entries)
    file(CHMOD "${stage_root}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  execute_process(COMMAND touch -h -d "@${date}" ${entries}
                  WORKING_DIRECTORY "${stage_root}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the files of ${folder} could not be dated")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 LC_ALL=C
                          "${ZIP}" -q -X -D -9 "${OUT}/${folder}.zip" -@
                  INPUT_FILE "${stage_root}/${folder}.list"
                  WORKING_DIRECTORY "${stage_root}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the archive ${folder}.zip could not be written")
  endif()
endfunction()

zip_folder(${NAME})
zip_folder(${NAME}-symbols)

set(sums "")
foreach(archive ${NAME}.zip ${NAME}-symbols.zip)
  file(SHA256 "${OUT}/${archive}" sum)
  string(APPEND sums "${sum}  ${archive}\n")
endforeach()
file(WRITE "${OUT}/SHA256SUMS" "${sums}")
