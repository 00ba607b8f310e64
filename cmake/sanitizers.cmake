# Sanitizers apply to the whole build so the plug-in, the host and the tests agree.
if(ORVX_SANITIZE)
  list(JOIN ORVX_SANITIZE "," _san)
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()
