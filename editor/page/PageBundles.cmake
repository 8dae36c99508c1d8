# Bundles the page's two libraries from the npm packages pinned in package-lock.json (installed by
# tools/bootstrap.sh) into self-contained ES modules in the build tree, and registers them as page
# resources: lib/js/lit.min.js and lib/js/stackBlur.js.
function(twv_add_page_bundles out_dir)
  find_program(TWV_ESBUILD esbuild PATHS "${PROJECT_SOURCE_DIR}/node_modules/.bin" NO_DEFAULT_PATH)
  if(NOT TWV_ESBUILD)
    message(FATAL_ERROR "esbuild is missing: run tools/bootstrap.sh")
  endif()
  set(bundles lit.js=lit.min.js stackBlur.js=stackBlur.js)
  set(outputs "")
  foreach(pair ${bundles})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 entry)
    list(GET pair 1 output)
    add_custom_command(
      OUTPUT "${out_dir}/${output}"
      COMMAND "${TWV_ESBUILD}" "${CMAKE_CURRENT_SOURCE_DIR}/page/${entry}" --bundle --format=esm --minify
              --target=es2021 --legal-comments=eof --log-level=warning "--outfile=${out_dir}/${output}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/page/${entry}" "${PROJECT_SOURCE_DIR}/package-lock.json"
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      COMMENT "Bundling the page module ${output}"
      VERBATIM)
    list(APPEND outputs "${out_dir}/${output}")
  endforeach()
  add_custom_target(twv_page_bundles DEPENDS ${outputs})
  foreach(file ${outputs})
    twv_add_resource(FILE "${file}" DEPENDS twv_page_bundles)
  endforeach()
endfunction()
