# One place for the warning set every target of ours uses.
add_library(orvx_warnings INTERFACE)
target_compile_options(orvx_warnings INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports overlapping copies inside std::string concatenation at -O2/-O3 that cannot
  # happen (a known false positive of its -Wrestrict); keep the rest of the set as errors.
  target_compile_options(orvx_warnings INTERFACE -Wno-restrict)
endif()
if(ORVX_WERROR)
  target_compile_options(orvx_warnings INTERFACE -Werror)
endif()
