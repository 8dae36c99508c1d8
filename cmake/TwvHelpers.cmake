# Adds a JUCE console program whose sources use the plug-in's code (its own copy of JUCE).
function(twv_add_juce_program target)
  juce_add_console_app(${target} PRODUCT_NAME ${target} NEEDS_CURL TRUE NEEDS_WEB_BROWSER TRUE)
  target_link_libraries(${target} PRIVATE twv_code twv_warnings juce::juce_recommended_config_flags)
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
