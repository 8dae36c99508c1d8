# Turns editor/PageProtocol.txt into the C++ header and the page module that name the page protocol,
# so that neither side retypes a name nor keeps its own list of the parameters the screen is drawn from.
# Runs at configure time and again whenever the table changes; a malformed line stops the configuration.
function(twv_generate_page_protocol table header module)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" lines)
  set(cpp_functions "")
  set(cpp_events "")
  set(cpp_page_events "")
  set(js_functions "")
  set(js_events "")
  set(js_page_events "")
  set(screen_names "")
  set(js_screen_parameters "")
  set(screen_count 0)
  set(count 0)
  foreach(line ${lines})
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^screenParameter ([A-Z][A-Za-z0-9]*)$")
      list(APPEND screen_names "\"${CMAKE_MATCH_1}\"")
      string(APPEND js_screen_parameters "  \"${CMAKE_MATCH_1}\",\n")
      math(EXPR screen_count "${screen_count} + 1")
      continue()
    endif()
    if(NOT line MATCHES "^(function|event|pageEvent) ([a-z][A-Za-z0-9]*)$")
      message(FATAL_ERROR "${table}: malformed line \"${line}\"")
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(kind STREQUAL "function")
      string(APPEND cpp_functions "inline constexpr const char* ${name} = \"${name}\";\n")
      string(APPEND js_functions "  ${name}: \"${name}\",\n")
      math(EXPR count "${count} + 1")
      list(APPEND function_names "function::${name}")
    elseif(kind STREQUAL "event")
      string(APPEND cpp_events "inline constexpr const char* ${name} = \"juce::${name}\";\n")
      string(APPEND js_events "  ${name}: \"juce::${name}\",\n")
    else()
      string(APPEND cpp_page_events "inline constexpr const char* ${name} = \"${name}\";\n")
      string(APPEND js_page_events "  ${name}: \"${name}\",\n")
    endif()
  endforeach()
  list(JOIN function_names ", " function_list)
  list(JOIN screen_names ", " cpp_screen_parameters)

  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [=[
// Generated from editor/PageProtocol.txt by the build; edit the table, not this file.
#pragma once

#include <array>

namespace ZK::page
{
// Native functions the page calls, by name.
namespace function
{
@cpp_functions@} // namespace function

// The native functions in registration order.
inline constexpr std::array<const char*, @count@> functionOrder{@function_list@};

// Events the plug-in emits to the page.
namespace event
{
@cpp_events@} // namespace event

// Events the page emits to the plug-in.
namespace pageEvent
{
@cpp_page_events@} // namespace pageEvent

// The host parameters the page's screen is drawn from, by host name.
inline constexpr std::array<const char*, @screen_count@> screenParameters{@cpp_screen_parameters@};
} // namespace ZK::page
]=])

  file(CONFIGURE OUTPUT "${module}" @ONLY CONTENT [=[
// Generated from editor/PageProtocol.txt by the build; edit the table, not this file.
// The page protocol's names: native functions, events from the plug-in, events to the plug-in.
export const NativeFunction = Object.freeze({
@js_functions@});

export const NativeEvent = Object.freeze({
@js_events@});

export const PageEvent = Object.freeze({
@js_page_events@});

// The host parameters the screen is drawn from, by host name.
export const ScreenParameters = Object.freeze([
@js_screen_parameters@]);
]=])
endfunction()
