# Holds every #include of src/ to the layering the README states:
#   platform  includes nothing of the game;
#   artwork   includes of the platform only its raster part, platform/Graphics.h;
#   play      includes platform and artwork;
#   app       includes any of them;
# outside platform, of the platform only its public headers, Controls.h and Graphics.h; and outside
# platform no system header but the C++ standard library's, so Qt stays in platform; inside it, the
# X11 protocol's headers in platform/X11.cpp alone.
# Inside platform no file includes another in a circle, a header and the source of its name
# counting as one file: the layer is a stack.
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
set(public_platform_headers platform/Controls.h platform/Graphics.h)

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
        if(from STREQUAL "platform")
          # Within the layer: an arrow from this file to the included one, by their names without extension.
          string(REGEX REPLACE "\\.[^./]+$" "" from_unit ${source})
          string(REGEX REPLACE "\\.[^./]+$" "" to_unit ${header})
          if(NOT from_unit STREQUAL to_unit)
            list(APPEND units ${from_unit} ${to_unit})
            list(APPEND arrows "${from_unit}>${to_unit}")
          endif()
        endif()
      elseif(to STREQUAL "platform" AND NOT header IN_LIST public_platform_headers)
        # Neither artwork nor play nor app reaches into the layer past its public headers.
      elseif(from STREQUAL "artwork")
        if(header STREQUAL "platform/Graphics.h")
          set(allowed TRUE)
        endif()
      elseif(from STREQUAL "play")
        if(to STREQUAL "platform" OR to STREQUAL "artwork")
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

# The layer's files in a circle: what is left once every file that includes
# nothing left, and every file that nothing left includes, has been taken away.
list(REMOVE_DUPLICATES units)
list(REMOVE_DUPLICATES arrows)
set(left ${units})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(unit IN LISTS left)
    set(out FALSE)
    set(in FALSE)
    foreach(arrow IN LISTS arrows)
      string(REPLACE ">" ";" ends ${arrow})
      list(GET ends 0 tail)
      list(GET ends 1 head)
      if(tail IN_LIST left AND head IN_LIST left)
        if(tail STREQUAL unit)
          set(out TRUE)
        endif()
        if(head STREQUAL unit)
          set(in TRUE)
        endif()
      endif()
    endforeach()
    if(NOT out OR NOT in)
      list(REMOVE_ITEM left ${unit})
      set(changed TRUE)
    endif()
  endforeach()
endwhile()
foreach(arrow IN LISTS arrows)
  string(REPLACE ">" ";" ends ${arrow})
  list(GET ends 0 tail)
  list(GET ends 1 head)
  if(tail IN_LIST left AND head IN_LIST left)
    list(APPEND broken "src/${tail} includes src/${head}.h, in a circle")
  endif()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "Includes that break the source layout:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ keep the source layout")
