# Compiler settings shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ZET_SANITIZE)
  set(_zet_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
               -fno-omit-frame-pointer)
  add_compile_options(${_zet_san} -O1)
  add_link_options(${_zet_san})
endif()
