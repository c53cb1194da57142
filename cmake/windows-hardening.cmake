# The hardening that MinGW-w64 offers a Release .exe: a relocatable image
# that Windows loads at a random address (ASLR, with 64-bit addresses on
# x64), and data pages that may not be run (DEP). The symbols are stripped:
# the .exe is what a sysop downloads.
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -s)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
endif()
