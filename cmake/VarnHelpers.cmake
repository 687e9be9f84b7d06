# Common compile settings of our own targets.
function(varn_target_defaults target)
  target_compile_definitions(${target} PUBLIC ${VARN_BOOST_DEFINITIONS})
  if(VARN_REPLACE_GLOBAL_NEW)
    target_compile_definitions(${target} PUBLIC VARN_REPLACE_GLOBAL_NEW=1)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Reports name source files from the layer directory on. GCC applies the
  # last matching map, so the more specific one comes last.
  target_compile_options(${target} PRIVATE
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/brenmoor/=)
  if(VARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VARN_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# Layers are OBJECT libraries so that static registrations survive linking.
# Object files reach only direct dependents, so every executable links every
# layer it needs through this function.
set(VARN_LAYERS varn_kal CACHE INTERNAL "engine and game layers in link order")
function(varn_link_layers target)
  foreach(layer IN LISTS VARN_LAYERS)
    if(TARGET ${layer})
      target_link_libraries(${target} PRIVATE ${layer})
    endif()
  endforeach()
  # Function names in stack traces of the executable itself.
  target_link_options(${target} PRIVATE -rdynamic)
endfunction()
