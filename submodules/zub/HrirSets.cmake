# Turns submodules/zub/HrirSets.txt into the C++ header that names the HRIR sets and their rates, and sets
# TWV_HRIR_RATES and TWV_HRIR_STEM for the rule that makes and embeds them, so that the generator, the
# engine's users, the benchmarks and the tests never retype a rate or the name. Runs at configure time and
# again whenever the table changes; a malformed or incomplete table stops the configuration.
function(twv_generate_hrir_sets table header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" lines)
  set(stem "")
  set(rates "")
  set(cpp_sets "")
  foreach(line ${lines})
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^name ([a-z][a-z0-9_]*)$" AND stem STREQUAL "")
      set(stem "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^set ([1-9][0-9]*) ([1-9][0-9]*)$")
      if("${CMAKE_MATCH_1}" IN_LIST rates)
        message(FATAL_ERROR "${table}: rate ${CMAKE_MATCH_1} given twice")
      endif()
      list(APPEND rates "${CMAKE_MATCH_1}")
      string(APPEND cpp_sets "    {${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
    else()
      message(FATAL_ERROR "${table}: malformed line \"${line}\"")
    endif()
  endforeach()
  if(stem STREQUAL "" OR rates STREQUAL "")
    message(FATAL_ERROR "${table}: needs one name line and at least one set line")
  endif()
  set(TWV_HRIR_RATES "${rates}" PARENT_SCOPE)
  set(TWV_HRIR_STEM "${stem}" PARENT_SCOPE)

  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [=[
// Generated from submodules/zub/HrirSets.txt by the build; edit the table, not this file.
#pragma once
#include <string>

namespace zub::hrirSets
{
struct Set
{
    int sampleRate;
    int taps;
};

// Every set the build makes and embeds, in the order of the table.
inline constexpr Set sets[] = {
@cpp_sets@};

// The embedded resource of a set: the engine's name pattern, %i standing for the rate.
inline constexpr const char* resourcePattern = "@stem@_%i_bino";

inline std::string resourceName (int sampleRate)
{
    return "@stem@_" + std::to_string (sampleRate) + "_bino";
}

// The file the build writes for a set, and the resource is made from.
inline std::string fileName (int sampleRate)
{
    return "@stem@_" + std::to_string (sampleRate) + ".bino";
}
} // namespace zub::hrirSets
]=])
endfunction()
