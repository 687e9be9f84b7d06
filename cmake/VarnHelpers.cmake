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
  if(VARN_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  # Fuzzing: coverage for libFuzzer on all our code; any undefined behaviour
  # stops the run like a crash, so the fuzzer keeps the input that caused it.
  if(VARN_FUZZ)
    target_compile_options(${target} PUBLIC
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# Layers are OBJECT libraries so that static registrations survive linking.
# Object files reach only direct dependents, so every executable links every
# layer it needs through this function.
set(VARN_LAYERS tarvik varn_engine varn_okal varn_cms varn_kal CACHE INTERNAL "engine and game layers in link order")
function(varn_link_layers target)
  foreach(layer IN LISTS VARN_LAYERS)
    if(TARGET ${layer})
      target_link_libraries(${target} PRIVATE ${layer})
    endif()
  endforeach()
  # Function names in stack traces of the executable itself.
  target_link_options(${target} PRIVATE -rdynamic)
endfunction()

# GCC's libbacktrace header sits beside GCC's own compiler headers (stddef.h,
# the intrinsics), which clang cannot compile. A clang build (the fuzz preset)
# sees a copy of backtrace.h alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TARGET varn_backtrace)
  set(_varn_backtrace_dir ${CMAKE_BINARY_DIR}/varn_backtrace_include)
  file(COPY ${VARN_BACKTRACE_INCLUDE}/backtrace.h DESTINATION ${_varn_backtrace_dir})
  set_target_properties(varn_backtrace PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_varn_backtrace_dir}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_varn_backtrace_dir})
endif()
