# One place for the warning set every target of ours uses.
add_library(orvx_warnings INTERFACE)
target_compile_options(orvx_warnings INTERFACE -Wall -Wextra)
if(ORVX_WERROR)
  target_compile_options(orvx_warnings INTERFACE -Werror)
endif()
