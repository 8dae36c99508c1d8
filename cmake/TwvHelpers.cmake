# Adds a JUCE console program whose sources use the plug-in's code (its own copy of JUCE).
function(twv_add_juce_program target)
  juce_add_console_app(${target} PRODUCT_NAME ${target} NEEDS_CURL TRUE NEEDS_WEB_BROWSER TRUE)
  target_link_libraries(${target} PRIVATE twv_code twv_warnings juce::juce_recommended_config_flags)
endfunction()
