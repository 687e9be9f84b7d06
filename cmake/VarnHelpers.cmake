# Common compile settings of our own targets.
function(varn_target_defaults target)
  target_compile_definitions(${target} PUBLIC ${VARN_BOOST_DEFINITIONS})
  if(VARN_REPLACE_GLOBAL_NEW)
    target_compile_definitions(${target} PUBLIC VARN_REPLACE_GLOBAL_NEW=1)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Reports name source files from the layer directory on. GCC applies the
  # last matching map, so the more specific one comes last. ccache (with its
  # base directory at the source root) hands the compiler paths relative to
  # the build directory, so both spellings of the root are mapped. Debug
  # information names files from the source root on and its compilation
  # directory is ".", so an object does not depend on the folder the tree was
  # cloned into, and a debugger started at the root finds the sources.
  target_compile_options(${target} PRIVATE
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
    -fmacro-prefix-map=${VARN_SOURCE_FROM_BUILD}/=
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/brenmoor/=
    -fmacro-prefix-map=${VARN_SOURCE_FROM_BUILD}/brenmoor/=
    -fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=
    -fdebug-prefix-map=${VARN_SOURCE_FROM_BUILD}/=
    -fdebug-prefix-map=${PROJECT_BINARY_DIR}=.)
  if(VARN_SHARED_TEST_LAYERS)
    # Layer objects go into the shared libraries the tests link as well as
    # into the game. Calls within a library stay direct and inlinable.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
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
  # The coverage build counts what runs in our code (not in luabind's or the
  # system's), and binds the script classes through a counter per method
  # (VARN_COVERAGE in the sources).
  if(VARN_COVERAGE)
    target_compile_definitions(${target} PRIVATE VARN_COVERAGE=1)
    target_compile_options(${target} PRIVATE --coverage)
    target_link_options(${target} PUBLIC --coverage)
  endif()
  # Fuzzing: coverage for libFuzzer on all our code; any undefined behaviour
  # stops the run like a crash, so the fuzzer keeps the input that caused it.
  if(VARN_FUZZ)
    target_compile_options(${target} PUBLIC
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# A layer compiles its sources in batches: the heavy headers most of them
# share are then read once per batch instead of once per source. Sources are
# taken in path order, so a batch mostly holds one folder. A source that
# cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION.
# With mode GROUP, the sources' UNITY_GROUP properties make the batches.
function(varn_layer_unity target)
  set(mode BATCH)
  if(ARGC GREATER 1)
    set(mode ${ARGV1})
  endif()
  if(VARN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE ${mode}
      UNITY_BUILD_BATCH_SIZE ${VARN_UNITY_BATCH_SIZE})
    # In a batch every source is an included file, so GCC takes a class of a
    # source that uses the source's own anonymous namespace for a header's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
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

# Tests and test tools link the layers as shared libraries (one per layer,
# made from the same objects as the game): a test executable then links only
# its own objects, so linking grows with the code once, not once per test. A
# shared library is loaded whole, so static registrations still run. Without
# VARN_SHARED_TEST_LAYERS they link the objects like the game.
function(varn_make_shared_layers)
  if(NOT VARN_SHARED_TEST_LAYERS)
    return()
  endif()
  # Lowest layer first, so each library can link the ones below it.
  set(below "")
  set(reversed ${VARN_LAYERS})
  list(REVERSE reversed)
  foreach(layer IN LISTS reversed)
    if(NOT TARGET ${layer})
      continue()
    endif()
    # Linked directly, the layer's objects go into the library; to whoever
    # links the library, the layer is only its usage requirements.
    add_library(${layer}_shared SHARED)
    set_target_properties(${layer}_shared PROPERTIES OUTPUT_NAME ${layer})
    target_link_libraries(${layer}_shared PUBLIC ${layer} ${below})
    # Every symbol a library uses is defined below it or in a dependency.
    target_link_options(${layer}_shared PRIVATE -Wl,--no-undefined)
    list(APPEND below ${layer}_shared)
  endforeach()
endfunction()

function(varn_link_test_layers target)
  if(NOT VARN_SHARED_TEST_LAYERS)
    varn_link_layers(${target})
    return()
  endif()
  foreach(layer IN LISTS VARN_LAYERS)
    if(TARGET ${layer}_shared)
      target_link_libraries(${target} PRIVATE ${layer}_shared)
    endif()
  endforeach()
  # Every layer is loaded, as every layer's objects were linked before, so
  # registrations of a layer the program never calls still run.
  target_link_options(${target} PRIVATE -rdynamic -Wl,--no-as-needed)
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

