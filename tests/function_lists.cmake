# function_lists.cmake: every plug-in of gateway/plugins.def is in every list of the functions
# (mfiles/Contents.m, mfiles/spk.m, INDEX, README.md's table of the plug-ins).
# Run as cmake -DROOT=<source root> -P tests/function_lists.cmake; fails naming what a list misses.
file(STRINGS "${ROOT}/gateway/plugins.def" lines REGEX "^GW_PLUGIN\\(([a-z0-9_]+)\\)")
set(missing "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^GW_PLUGIN\\(([a-z0-9_]+)\\).*" "\\1" name "${line}")
  # each list and the form a function's line takes in it
  foreach(list "mfiles/Contents.m=^%   ${name} +- " "mfiles/spk.m=^%   ${name} +- " "INDEX=^ ${name}$"
          "README.md=^[|] `${name}`(, `[a-z0-9_]+`)* [|]|^[|] `[a-z0-9_]+`, `${name}` [|]")
    string(REGEX REPLACE "=.*" "" file "${list}")
    string(REGEX REPLACE "^[^=]*=" "" form "${list}")
    file(STRINGS "${ROOT}/${file}" found REGEX "${form}")
    if(NOT found)
      list(APPEND missing "${file} does not list ${name}")
    endif()
  endforeach()
endforeach()
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no plug-in read from ${ROOT}/gateway/plugins.def")
endif()
if(missing)
  list(JOIN missing "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${count} plug-ins, each in every list")
