# Sanitizers apply to the whole build so the plug-in, the host and the tests agree.
if(ORVX_SANITIZE)
  list(JOIN ORVX_SANITIZE "," _san)
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

# Fuzz targets built inside an address-sanitizer build (clang) share its libraries: everything gets the
# fuzzer's coverage instrumentation (the sanitizer runtime answers its hooks in ordinary programs), and
# no second, separately instrumented copy of the option has to be compiled.
if(ORVX_FUZZ AND ORVX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared libraries are linked with every symbol resolved, except under clang's sanitizers: clang puts the
# sanitizer runtime into programs only, and a library takes those symbols from the program that loads it.
set(ORVX_SHARED_LINK_CHECK -Wl,--no-undefined)
if(ORVX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ORVX_SHARED_LINK_CHECK)
endif()
