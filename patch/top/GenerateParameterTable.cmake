# Turns the "parameters" array of the patcher description into the C++ parameter table and the
# start-up order of the parameter re-sends (each parameter's "order", in table order, leaving out the
# parameters named after NOT_RESENT). PatchParameters.h includes the result. Runs at configure time;
# editing the JSON reconfigures.
# Texts are only ever expanded inside quotes: a ";" in them (as in "&deg;") must not split a CMake list.

function(twv_generate_parameter_table json_file out_file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "NOT_RESENT")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
  file(READ "${json_file}" json)
  file(RELATIVE_PATH source_name "${PROJECT_SOURCE_DIR}" "${json_file}")
  string(JSON count LENGTH "${json}" parameters)
  math(EXPR last "${count} - 1")

  set(indexes "")
  set(enums "")
  set(rows "")
  set(orders "")
  set(order_count 0)
  foreach(i RANGE ${last})
    string(JSON index GET "${json}" parameters ${i} index)
    if(NOT index EQUAL i)
      message(FATAL_ERROR "${json_file}: parameter ${i} has index ${index}")
    endif()
    foreach(key name displayName unit minimum maximum initialValue exponent steps order)
      string(JSON ${key} GET "${json}" parameters ${i} ${key})
    endforeach()
    string(MAKE_C_IDENTIFIER "${name}" identifier)
    string(APPEND indexes "    ${identifier} = ${i},\n")
    if(NOT name IN_LIST arg_NOT_RESENT)
      # The runtime keeps order values as unsigned 64-bit numbers: a negative one wraps.
      string(APPEND orders "    {param::${identifier}, static_cast<std::uint64_t> (${order}LL)},\n")
      math(EXPR order_count "${order_count} + 1")
    endif()

    string(JSON enum_count LENGTH "${json}" parameters ${i} enumValues)
    set(enum_ref "nullptr")
    if(enum_count GREATER 0)
      set(texts "")
      math(EXPR enum_last "${enum_count} - 1")
      foreach(k RANGE ${enum_last})
        string(JSON text GET "${json}" parameters ${i} enumValues ${k})
        if(k GREATER 0)
          string(APPEND texts ", ")
        endif()
        string(APPEND texts "R\"twv(${text})twv\"")
      endforeach()
      string(APPEND enums "inline constexpr const char* enumValues_${identifier}[] = {${texts}};\n")
      set(enum_ref "detail::enumValues_${identifier}")
    endif()

    string(APPEND rows "    {R\"twv(${name})twv\", R\"twv(${displayName})twv\", R\"twv(${unit})twv\", "
                       "${minimum}, ${maximum}, ${initialValue}, ${exponent}, ${steps}, ${enum_ref}},\n")
  endforeach()

  set(text "// Generated from ${source_name} at configure time. Edit the JSON, not this file.\n\n")
  string(APPEND text "namespace RNBO\n{\nnamespace param\n{\n")
  string(APPEND text "// Patch parameter indexes, named after the parameter ids (\"-\" becomes \"_\").\n")
  string(APPEND text "enum : ParameterIndex\n{\n${indexes}    count = ${count},\n};\n} // namespace param\n\n")
  string(APPEND text "namespace detail\n{\n${enums}} // namespace detail\n\n")
  string(APPEND text "inline constexpr std::array<PatchParameter, ${count}> patchParameters{{\n${rows}}};\n\n")
  string(APPEND text "// The start-up re-sends: a parameter and its order value; they run in ascending order.\n")
  string(APPEND text "inline constexpr std::array<std::pair<ParameterIndex, std::uint64_t>, ${order_count}> "
                     "parameterStartupOrder{{\n${orders}}};\n\n")
  string(APPEND text "} // namespace RNBO\n")
  file(CONFIGURE OUTPUT "${out_file}" CONTENT "${text}" @ONLY)
endfunction()
