# luabind 0.9.1, built here as a static library against LuaJIT.
#
# Debian's binary luabind is linked to Lua 5.2: in a LuaJIT process it brings
# a second Lua runtime and crashes, so it is never installed or linked. The
# source comes from Debian's source package, fetched once into the build tree
# (never into git) by cmake/fetch-luabind.sh, then copied into each build
# directory with our patch (cmake/luabind-align.patch) applied.
#
# Result: the target `luabind` (headers SYSTEM, LuaJIT linked publicly).

set(VARN_LUABIND_VERSION "0.9.1+git20150823+dfsg-3")
set(VARN_LUABIND_CACHE_DIR "${PROJECT_SOURCE_DIR}/build/_deps/luabind-${VARN_LUABIND_VERSION}"
  CACHE PATH "Where Debian's luabind source package is unpacked (shared by the build directories)")
set(_varn_luabind_patch "${CMAKE_CURRENT_LIST_DIR}/luabind-align.patch")
set(_varn_luabind_fetch "${CMAKE_CURRENT_LIST_DIR}/fetch-luabind.sh")

# 1. The source package, once per cache directory. The lock keeps build
#    directories configured at the same time from fetching over each other.
file(MAKE_DIRECTORY "${VARN_LUABIND_CACHE_DIR}")
file(LOCK "${VARN_LUABIND_CACHE_DIR}/.lock" GUARD FILE TIMEOUT 900 RESULT_VARIABLE _varn_lock_result)
if(NOT _varn_lock_result EQUAL 0)
  message(FATAL_ERROR "luabind: cannot lock ${VARN_LUABIND_CACHE_DIR}/.lock: ${_varn_lock_result}")
endif()
set(_varn_luabind_fetched "")
if(EXISTS "${VARN_LUABIND_CACHE_DIR}/source/.varn-fetched")
  file(STRINGS "${VARN_LUABIND_CACHE_DIR}/source/.varn-fetched" _varn_luabind_fetched LIMIT_COUNT 1)
endif()
if(NOT _varn_luabind_fetched STREQUAL VARN_LUABIND_VERSION)
  message(STATUS "luabind: fetching Debian's source package luabind ${VARN_LUABIND_VERSION}")
  string(TIMESTAMP _varn_fetch_start "%s")
  execute_process(
    COMMAND bash "${_varn_luabind_fetch}" "${VARN_LUABIND_CACHE_DIR}" "${VARN_LUABIND_VERSION}"
    RESULT_VARIABLE _varn_fetch_result)
  string(TIMESTAMP _varn_fetch_end "%s")
  if(NOT _varn_fetch_result EQUAL 0)
    message(FATAL_ERROR
      "luabind: fetching its source failed (see the messages above).\n"
      "The build compiles luabind from Debian's source package 'luabind' ${VARN_LUABIND_VERSION}, which "
      "cmake/fetch-luabind.sh downloads with 'apt-get source' from the Debian mirror this machine's apt "
      "sources name; it needs dpkg-dev and network access to that mirror. Never install libluabind-dev "
      "instead: it is built for Lua 5.2 and crashes with LuaJIT.")
  endif()
  math(EXPR _varn_fetch_seconds "${_varn_fetch_end} - ${_varn_fetch_start}")
  message(STATUS "luabind: source fetched in ${_varn_fetch_seconds} s")
endif()
file(LOCK "${VARN_LUABIND_CACHE_DIR}/.lock" RELEASE)

# 2. This build directory's copy: headers, sources and licence, patched.
#    Redone when the version or the patch changes.
set(VARN_LUABIND_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/luabind")
file(MD5 "${_varn_luabind_patch}" _varn_patch_md5)
set(_varn_luabind_stamp "${VARN_LUABIND_VERSION} ${_varn_patch_md5}")
set(_varn_luabind_copied "")
if(EXISTS "${VARN_LUABIND_SOURCE_DIR}/.varn-stamp")
  file(STRINGS "${VARN_LUABIND_SOURCE_DIR}/.varn-stamp" _varn_luabind_copied LIMIT_COUNT 1)
endif()
if(NOT _varn_luabind_copied STREQUAL _varn_luabind_stamp)
  find_program(VARN_PATCH_PROGRAM patch)
  if(NOT VARN_PATCH_PROGRAM)
    message(FATAL_ERROR "luabind: the 'patch' program is missing (Debian package patch, pulled in by dpkg-dev)")
  endif()
  file(REMOVE_RECURSE "${VARN_LUABIND_SOURCE_DIR}")
  file(MAKE_DIRECTORY "${VARN_LUABIND_SOURCE_DIR}")
  file(COPY "${VARN_LUABIND_CACHE_DIR}/source/luabind" "${VARN_LUABIND_CACHE_DIR}/source/src"
    "${VARN_LUABIND_CACHE_DIR}/source/LICENSE.txt" DESTINATION "${VARN_LUABIND_SOURCE_DIR}")
  execute_process(
    COMMAND "${VARN_PATCH_PROGRAM}" -p1 --batch --forward --silent -i "${_varn_luabind_patch}"
    WORKING_DIRECTORY "${VARN_LUABIND_SOURCE_DIR}"
    RESULT_VARIABLE _varn_patch_result)
  if(NOT _varn_patch_result EQUAL 0)
    message(FATAL_ERROR "luabind: cmake/luabind-align.patch does not apply to luabind ${VARN_LUABIND_VERSION}")
  endif()
  # The options that change the library: none set, so a static build with
  # exceptions and argument checks on, the same for the library and its users.
  file(WRITE "${VARN_LUABIND_SOURCE_DIR}/luabind/build_information.hpp"
    "// Written by cmake/LuabindSource.cmake: static build, exceptions and error checking on.\n"
    "#ifndef INCLUDED_BuildInformation_hpp_GUID_90CCCE9E_4374_4090_36BA_3AA2C22271F7\n"
    "#define INCLUDED_BuildInformation_hpp_GUID_90CCCE9E_4374_4090_36BA_3AA2C22271F7\n"
    "#endif\n")
  file(WRITE "${VARN_LUABIND_SOURCE_DIR}/.varn-stamp" "${_varn_luabind_stamp}\n")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_varn_luabind_patch}" "${_varn_luabind_fetch}")

# 3. The library.
file(GLOB VARN_LUABIND_SOURCES "${VARN_LUABIND_SOURCE_DIR}/src/*.cpp")
add_library(luabind STATIC ${VARN_LUABIND_SOURCES})
target_include_directories(luabind SYSTEM BEFORE PUBLIC "${VARN_LUABIND_SOURCE_DIR}")
# LUABIND_USE_CXX11 and the global bind placeholders are part of the boost
# definitions: library and users must agree on them.
target_compile_definitions(luabind PUBLIC ${VARN_BOOST_DEFINITIONS})
target_compile_options(luabind PRIVATE -w)
if(VARN_SANITIZE)
  target_compile_options(luabind PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
endif()
if(VARN_TSAN)
  target_compile_options(luabind PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
endif()
set_target_properties(luabind PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(luabind PUBLIC PkgConfig::LUAJIT Boost::headers)
