# One include root per layer, so a layer sees only its own headers and those
# of the layers it links: ${CMAKE_BINARY_DIR}/include/<layer>/<layer> leads to
# src/<layer>. "runtime/Errors.h" is found from the engine (which links the
# runtime) while "framework/TForm.h" is not, and the compiler says so.

function(tuvra_layer_includes target layer)
  set(root "${CMAKE_BINARY_DIR}/include/${layer}")
  set(source "${PROJECT_SOURCE_DIR}/src/${layer}")
  set(entry "${root}/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT IS_SYMLINK "${entry}")
    file(REMOVE_RECURSE "${entry}")
    file(CREATE_LINK "${source}" "${entry}" SYMBOLIC RESULT failed)
    if(failed)
      # No symbolic links (Windows without the privilege): copy the headers;
      # configure_file copies again when one of them changes.
      file(GLOB headers CONFIGURE_DEPENDS "${source}/*.h")
      foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        configure_file("${header}" "${entry}/${name}" COPYONLY)
      endforeach()
    endif()
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
