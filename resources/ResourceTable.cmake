# twv_add_resource_table(<target> FILES <file>... [DEPENDS <target>...])
# Makes the static library <target> that defines BinaryData::getNamedResource over the given files.
# The table is generated at build time by twv_resource_table_gen, which also fails the build when two
# files give the same resource name or two names share a hash. One table per program: each defines
# the same function.
set(TWV_RESOURCES_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")

if(NOT TARGET twv_resource_table_gen)
  add_executable(twv_resource_table_gen "${CMAKE_CURRENT_LIST_DIR}/ResourceTableGen.cpp")
  target_include_directories(twv_resource_table_gen PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(twv_resource_table_gen PRIVATE twv_warnings)
endif()

function(twv_add_resource_table target)
  cmake_parse_arguments(T "" "" "FILES;DEPENDS" ${ARGN})
  set(files "")
  foreach(f ${T_FILES})
    get_filename_component(abs "${f}" ABSOLUTE)
    list(APPEND files "${abs}")
  endforeach()
  list(LENGTH files count)

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(cpp "${out_dir}/ResourceTable.cpp")
  set(asm "${out_dir}/ResourceData.S")
  string(MAKE_C_IDENTIFIER "twv_res_${target}" prefix)
  file(MAKE_DIRECTORY "${out_dir}")
  add_custom_command(
    OUTPUT "${cpp}" "${asm}"
    COMMAND twv_resource_table_gen "${cpp}" "${asm}" ${prefix} ${files}
    DEPENDS twv_resource_table_gen ${files} ${T_DEPENDS}
    COMMENT "Generating resource table ${target} (${count} files)"
    VERBATIM)
  # .incbin reads the files while assembling; the compiler's dependency scan does not see that.
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${files}")

  add_library(${target} STATIC "${TWV_RESOURCES_SOURCE_DIR}/BinaryData.cpp" "${cpp}" "${asm}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE twv_warnings)
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
endfunction()
