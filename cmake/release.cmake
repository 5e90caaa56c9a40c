# What every Windows module of the release carries: the project's version and copyright line in
# its version resource; the shipped x86 modules also the small runtime (platform/win32/
# lean_runtime.cpp) and no debugging information, which goes into a symbol file beside the
# module (NAME.debug, named in the module's .gnu_debuglink section).
set(VEXT_PRODUCT_NAME "vext TV-out utilities")
set(VEXT_COPYRIGHT "Copyright (C) 2026 The vext project")

# vext_windows_module(TARGET DESCRIPTION): the version resource of one module.
function(vext_windows_module target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(stem ${target} OUTPUT_NAME)
  if(NOT stem)
    set(stem ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(VEXT_FILE_TYPE VFT_DLL)
    set(VEXT_FILE_NAME ${stem}.dll)
  else()
    set(VEXT_FILE_TYPE VFT_APP)
    set(VEXT_FILE_NAME ${stem}.exe)
  endif()
  set(VEXT_FILE_STEM ${stem})
  set(VEXT_FILE_DESCRIPTION "${description}")
  set(VEXT_VERSION_WORDS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  enable_language(RC)
  target_sources(${target} PRIVATE ${rc})
  if(VEXT_WIN_ARCH STREQUAL "x86")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/lean_runtime.cpp)
    if(type STREQUAL "SHARED_LIBRARY")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/library_start.cpp)
    endif()
    string(REPLACE "objdump" "objcopy" objcopy "${VEXT_OBJDUMP}")
    set(file $<TARGET_FILE:${target}>)
    # objcopy writes each file anew and would put the time into its header: it takes
    # SOURCE_DATE_EPOCH instead, here 0, as the link leaves it.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
              ${objcopy} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
              ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${file}
      VERBATIM)
  endif()
endfunction()

# The release for Windows users, in the x86 build: release/vext-VERSION.zip with README.TXT,
# LICENSE.TXT and CHANGES.TXT, the shipped modules, the NT 4.0 installation medium and a
# plain-text guide per Windows made from docs/; beside it release/vext-VERSION-symbols.zip (the
# symbol files of the modules and of the medium's vextsetup.exe) and SHA256SUMS of the two.
# Decided at the end of the configuration, when every module's target is known.
set(VEXT_RELEASE_NAME vext-${PROJECT_VERSION})
set(VEXT_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
set(VEXT_RELEASE_MODULES vextlink vexttune vextpanel vextctl)
set(VEXT_RELEASE_GUIDES
  "WIN95-98.TXT=${PROJECT_SOURCE_DIR}/docs/windows-95-98.md,${PROJECT_SOURCE_DIR}/docs/using.md"
  "WINNT4.TXT=${PROJECT_SOURCE_DIR}/docs/windows-nt4.md,${PROJECT_SOURCE_DIR}/docs/using.md")
set(VEXT_RELEASE_TEXTS
  "README.TXT=${PROJECT_SOURCE_DIR}/docs/release/README.TXT.in"
  "LICENSE.TXT=${PROJECT_SOURCE_DIR}/LICENSE"
  "CHANGES.TXT=${PROJECT_SOURCE_DIR}/docs/release/CHANGES.TXT.in")

# What make_release.cmake is given, but where it writes (-DOUT=...): the release target and the
# static check that writes the release a second time elsewhere pass the same. Its lists are
# separated by '|', so that each stays one argument in this list.
set(modules)
foreach(target IN LISTS VEXT_RELEASE_MODULES)
  list(APPEND modules $<TARGET_FILE:${target}>)
endforeach()
string(REPLACE ";" "|" modules "${modules}")
string(REPLACE ";" "|" guides "${VEXT_RELEASE_GUIDES}")
string(REPLACE ";" "|" texts "${VEXT_RELEASE_TEXTS}")
set(VEXT_RELEASE_ARGS -DNAME=${VEXT_RELEASE_NAME} -DMODULES=${modules}
    -DMEDIUM=${PROJECT_BINARY_DIR}/medium -DMEDIUM_MODULES=$<TARGET_FILE:vextsetup>
    -DGUIDES=${guides} -DTEXTS=${texts} -DVERSION=${PROJECT_VERSION}
    -DSOURCE=${PROJECT_SOURCE_DIR})

function(vext_release)
  set(pages)
  foreach(text IN LISTS VEXT_RELEASE_TEXTS)
    string(REGEX REPLACE "^[^=]+=" "" text_file "${text}")
    list(APPEND pages ${text_file})
  endforeach()
  foreach(guide IN LISTS VEXT_RELEASE_GUIDES)
    string(REGEX REPLACE "^[^=]+=" "" guide_pages "${guide}")
    string(REPLACE "," ";" guide_pages "${guide_pages}")
    list(APPEND pages ${guide_pages})
  endforeach()
  add_custom_target(release ALL
    COMMAND ${CMAKE_COMMAND} -DOUT=${VEXT_RELEASE_DIR} ${VEXT_RELEASE_ARGS} -DZIP=${VEXT_ZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_release.cmake
    DEPENDS ${VEXT_RELEASE_MODULES} medium ${pages} ${PROJECT_SOURCE_DIR}/cmake/make_release.cmake
            ${PROJECT_SOURCE_DIR}/cmake/guide_text.awk
    COMMENT "Release ${VEXT_RELEASE_DIR}/${VEXT_RELEASE_NAME}.zip"
    VERBATIM)
endfunction()

if(VEXT_WIN_ARCH STREQUAL "x86")
  # Info-ZIP's zip writes the archives: it can leave out the builder's owner and group.
  find_program(VEXT_ZIP zip REQUIRED)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vext_release)
endif()
