# Adds a JUCE console program whose sources use the plug-in's code, on the shared JUCE copy.
function(twv_add_juce_program target)
  add_executable(${target})
  target_link_libraries(${target} PRIVATE twv_code_programs twv_warnings)
endfunction()

# Registers a file to embed in the plug-in's resource table (looked up by name at run time).
# The resource name comes from the file name; DEPENDS names the target that produces the file.
# The resources/ folder, added last, builds the table from everything registered.
function(twv_add_resource)
  cmake_parse_arguments(R "" "FILE" "DEPENDS" ${ARGN})
  get_filename_component(abs "${R_FILE}" ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY TWV_RESOURCE_FILES "${abs}")
  if(R_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY TWV_RESOURCE_DEPENDS ${R_DEPENDS})
  endif()
endfunction()

# Adds the named folders below the current one, in order. A folder without its CMakeLists.txt stops the
# configuration: skipping it would leave a whole subsystem (or its tests) out of the build unnoticed.
# A macro, so that the folders see and set the caller's variables as add_subdirectory does.
macro(twv_add_folders)
  foreach(twv_folder ${ARGN})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${twv_folder}/CMakeLists.txt")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${twv_folder} has no CMakeLists.txt")
    endif()
    add_subdirectory(${twv_folder})
  endforeach()
endmacro()
