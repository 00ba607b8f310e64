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
