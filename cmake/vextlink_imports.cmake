# vext_vextlink_imports(TARGET NAME EXPORT...): links TARGET against vextlink.dll's EXPORTs (as
# "name@bytes"), bound by their decorated names. ld's own import library for vextlink.dll would
# name the imports otherwise, so the module gets one of its own from dlltool, lib${NAME}.a.
function(vext_vextlink_imports target name)
  set(def "LIBRARY vextlink.dll\nEXPORTS\n")
  foreach(export IN LISTS ARGN)
    string(REGEX REPLACE "@.*" "" plain "${export}")
    if(VEXT_WIN_ARCH STREQUAL "x86")
      string(APPEND def "    ${export} == _${export}\n")
    else()
      string(APPEND def "    ${plain} == _${export}\n")
    endif()
  endforeach()
  if(VEXT_WIN_ARCH STREQUAL "x86")
    set(machine i386)
  else()
    set(machine i386:x86-64)
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.def "${def}")
  string(REPLACE "objdump" "dlltool" dlltool "${VEXT_OBJDUMP}")
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a)
  # Made in its folder: dlltool names the library's symbols after the path given to -l, and the
  # module's symbol file keeps them.
  add_custom_command(OUTPUT ${lib}
    COMMAND ${dlltool} -m ${machine} -d ${CMAKE_CURRENT_BINARY_DIR}/${name}.def -l lib${name}.a
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.def
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Import library of the vextlink.dll exports that ${target} uses")
  add_custom_target(${name} DEPENDS ${lib})
  add_dependencies(${target} ${name} vextlink)
  target_link_libraries(${target} PRIVATE ${lib})
endfunction()
