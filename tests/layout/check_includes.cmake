# Holds every #include of src/ to the layering the README states:
#   platform  includes nothing of the game;
#   artwork   includes of the platform only its raster part, platform/Graphics.h;
#   play      includes platform and artwork, and app/MainForm.h from play/Grid.cpp alone;
#   app       includes any of them;
# and outside platform no system header but the C++ standard library's, so Qt stays in platform;
# inside it, the X11 protocol's headers in platform/X11.cpp alone.
# Run as: cmake -DSOURCE_DIR=<tree holding src/> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
set(folders platform artwork play app)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(broken "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(h|hpp|cpp|cc|cxx)$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" from ${source})
  if(NOT from IN_LIST folders)
    list(APPEND broken "src/${source}: lies in no known folder")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    set(allowed FALSE)
    if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "^(xcb|X11)/")
        if(source STREQUAL "platform/X11.cpp")
          set(allowed TRUE)
        endif()
      elseif(from STREQUAL "platform" OR header IN_LIST standard_headers)
        set(allowed TRUE)
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      # A name without a folder is a neighbour in the same folder.
      if(NOT header MATCHES "/")
        set(header ${from}/${header})
      endif()
      string(REGEX MATCH "^[^/]+" to ${header})
      if(to STREQUAL from)
        set(allowed TRUE)
      elseif(from STREQUAL "artwork")
        if(header STREQUAL "platform/Graphics.h")
          set(allowed TRUE)
        endif()
      elseif(from STREQUAL "play")
        if(to STREQUAL "platform" OR to STREQUAL "artwork")
          set(allowed TRUE)
        elseif(header STREQUAL "app/MainForm.h" AND source STREQUAL "play/Grid.cpp")
          set(allowed TRUE)
        endif()
      elseif(from STREQUAL "app")
        if(to IN_LIST folders)
          set(allowed TRUE)
        endif()
      endif()
    endif()
    if(NOT allowed)
      string(STRIP "${line}" line)
      list(APPEND broken "src/${source}: ${line}")
    endif()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "Includes that break the source layout:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ keep the source layout")
