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
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${objcopy} --only-keep-debug ${file} ${file}.debug
      COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${file}
      VERBATIM)
  endif()
endfunction()
